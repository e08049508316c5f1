#pragma once
// TQueryParam: one parameter of a prepared statement and the buffer it is bound to. The record
// owns its buffer; whoever binds it keeps the record (and so the buffer) alive until the statement
// is freed or its parameters are reset. Writers of a value must stay inside BufferLength bytes: a
// text with its terminator, a timestamp as SQL_TIMESTAMP_STRUCT.
#include <sql.h>
#include <sqlext.h>

#include <QString>

#include <cstring>
#include <memory>

class TQueryParam {
public:
  TQueryParam() = default;
  TQueryParam(TQueryParam&&) = default;
  TQueryParam& operator=(TQueryParam&&) = default;

  // A zeroed buffer of bytes bytes in place of the one held.
  void AllocBuffer(SQLLEN bytes) {
    Buffer.reset(bytes > 0 ? new char[size_t(bytes)] : nullptr);
    BufferLength = bytes > 0 ? bytes : 0;
    if (Buffer)
      std::memset(Buffer.get(), 0, size_t(BufferLength));
  }
  void FreeBuffer() {
    Buffer.reset();
    BufferLength = 0;
  }

  QString Name;
  quint16 ColumnNumber = 0;         // the column (or the index of the rule) the parameter is for
  qint16 SQLType = 0;
  quint32 ColumnSize = 0;
  qint16 DecimalDigits = 0;
  qint16 Nullable = 0;
  std::unique_ptr<char[]> Buffer;   // none until a value is prepared
  SQLLEN BufferLength = 0;
  SQLLEN Indicator = 0;             // length/indicator: SQL_NTS, SQL_NULL_DATA or a byte count
  qint16 ParamKind = SQL_PARAM_INPUT; // 1 input, 2 input/output, 3 result column, 4 output, 5 return value
  qint16 CType = SQL_C_CHAR;        // the C type the buffer was bound with
};
