// The connection class on ODBC version 3 (setting "DesiredOdbcVer" "3").
#define KORVEL_ODBC_SETTING "3"
#define KORVEL_ODBC_EXPECTED SQL_OV_ODBC3
#include "test_odbc_shared.h"
