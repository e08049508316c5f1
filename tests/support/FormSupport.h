#pragma once
// Helpers for tests that drive forms headless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// A control of a form by its object name; a missing control fails the test.
template <typename T> T* C(QObject* form, const char* name) {
  T* c = form->findChild<T*>(QLatin1String(name));
  EXPECT_TRUE(c) << name;
  return c;
}

// Runs fn on the first visible top-level T once ready(T) holds (checked every 5 ms), typically
// inside the modal loop of a dialog the code under test has opened. Returns the watching timer
// (gone once fn has run); a test that expects no such window deletes it. The application owns it.
template <typename T>
QTimer* WhenShown(std::function<void(T*)> fn, std::function<bool(T*)> ready = nullptr) {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, fn, ready] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && (!ready || ready(t))) {
        timer->stop();
        timer->deleteLater();
        fn(t);
        return;
      }
  });
  timer->start();
  return timer;
}
