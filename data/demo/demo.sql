-- The demo database: a small shop with regions, customers, products, orders and their lines.
PRAGMA foreign_keys = ON;
BEGIN;
CREATE TABLE regions (
  region_id   INTEGER NOT NULL PRIMARY KEY,
  name        VARCHAR(40) NOT NULL UNIQUE
);
CREATE TABLE categories (
  category_id INTEGER NOT NULL PRIMARY KEY,
  name        VARCHAR(40) NOT NULL,
  description VARCHAR(200)
);
CREATE TABLE customers (
  customer_id INTEGER NOT NULL PRIMARY KEY,
  name        VARCHAR(60) NOT NULL,
  email       VARCHAR(80),
  city        VARCHAR(40),
  region_id   INTEGER NOT NULL REFERENCES regions (region_id),
  created_at  TIMESTAMP NOT NULL
);
CREATE TABLE products (
  product_id  INTEGER NOT NULL PRIMARY KEY,
  category_id INTEGER NOT NULL REFERENCES categories (category_id),
  name        VARCHAR(60) NOT NULL,
  unit_price  NUMERIC(10,2) NOT NULL,
  in_stock    INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE orders (
  order_id    INTEGER NOT NULL PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers (customer_id),
  order_date  DATE NOT NULL,
  status      VARCHAR(12) NOT NULL DEFAULT 'open',
  note        TEXT
);
CREATE TABLE order_items (
  order_id    INTEGER NOT NULL REFERENCES orders (order_id),
  line_no     INTEGER NOT NULL,
  product_id  INTEGER NOT NULL REFERENCES products (product_id),
  quantity    INTEGER NOT NULL,
  unit_price  NUMERIC(10,2) NOT NULL,
  PRIMARY KEY (order_id, line_no)
);
CREATE INDEX ix_customers_region ON customers (region_id);
CREATE INDEX ix_orders_customer ON orders (customer_id, order_date);
CREATE INDEX ix_items_product ON order_items (product_id);
CREATE UNIQUE INDEX ux_products_name ON products (name);

INSERT INTO regions VALUES (1,'North'),(2,'South'),(3,'East'),(4,'West'),(5,'Central');
INSERT INTO categories VALUES
  (1,'Beverages','Soft drinks, coffees, teas, beers and ales'),
  (2,'Condiments','Sweet and savory sauces, relishes, spreads and seasonings'),
  (3,'Confections','Desserts, candies and sweet breads'),
  (4,'Dairy','Cheeses and milk products'),
  (5,'Grains','Breads, crackers, pasta and cereal'),
  (6,'Produce','Dried fruit and bean curd');

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)
INSERT INTO products (product_id, category_id, name, unit_price, in_stock)
SELECT i, 1 + (i * 7) % 6,
       (CASE (i * 7) % 6 WHEN 0 THEN 'Tea' WHEN 1 THEN 'Sauce' WHEN 2 THEN 'Cake'
                         WHEN 3 THEN 'Cheese' WHEN 4 THEN 'Bread' ELSE 'Tofu' END) || ' No. ' || i,
       ROUND(2.5 + ((i * 37) % 900) / 10.0, 2), (i * 13) % 120
FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)
INSERT INTO customers (customer_id, name, email, city, region_id, created_at)
SELECT i,
       (CASE i % 8 WHEN 0 THEN 'Ada' WHEN 1 THEN 'Bruno' WHEN 2 THEN 'Chiara' WHEN 3 THEN 'Dmitri'
                   WHEN 4 THEN 'Elif' WHEN 5 THEN 'Farid' WHEN 6 THEN 'Greta' ELSE 'Hiro' END) || ' '
       || (CASE (i / 8) % 6 WHEN 0 THEN 'Meyer' WHEN 1 THEN 'Rossi' WHEN 2 THEN 'Novak'
                            WHEN 3 THEN 'Silva' WHEN 4 THEN 'Berg' ELSE 'Tanaka' END) || ' ' || i,
       CASE WHEN i % 11 = 0 THEN NULL ELSE 'customer' || i || '@example.com' END,
       CASE i % 5 WHEN 0 THEN 'Lisbon' WHEN 1 THEN 'Oslo' WHEN 2 THEN 'Zürich' WHEN 3 THEN 'Kraków' ELSE 'Porto' END,
       1 + i % 5,
       datetime('2022-01-01', '+' || ((i * 17) % 700) || ' days', '+' || ((i * 7919) % 86400) || ' seconds')
FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO orders (order_id, customer_id, order_date, status, note)
SELECT i, 1 + (i * 31) % 500, date('2023-01-01', '+' || ((i * 3) % 600) || ' days'),
       CASE i % 9 WHEN 0 THEN 'cancelled' WHEN 1 THEN 'open' ELSE 'shipped' END,
       CASE WHEN i % 13 = 0 THEN 'Deliver to the back door' ELSE NULL END
FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
INSERT INTO order_items (order_id, line_no, product_id, quantity, unit_price)
SELECT 1 + (i - 1) % 2000, 1 + (i - 1) / 2000, 1 + (i * 17) % 60, 1 + (i * 3) % 12,
       (SELECT unit_price FROM products WHERE product_id = 1 + (i * 17) % 60)
FROM n;

CREATE VIEW order_totals AS
SELECT o.order_id, c.name AS customer, o.order_date, o.status,
       COUNT(*) AS lines, SUM(i.quantity * i.unit_price) AS total
FROM orders o
JOIN customers c ON c.customer_id = o.customer_id
JOIN order_items i ON i.order_id = o.order_id
GROUP BY o.order_id, c.name, o.order_date, o.status;
COMMIT;
