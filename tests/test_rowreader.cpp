// The row reader in blocks on ODBC version 3 (setting "DesiredOdbcVer" "3").
#define KORVEL_ODBC_SETTING "3"
#define KORVEL_ODBC_EXPECTED SQL_OV_ODBC3
#include "test_rowreader_shared.h"
