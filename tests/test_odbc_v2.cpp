// The connection class on ODBC version 2: any "DesiredOdbcVer" but "3" (here one that is not a
// number) gives version 2.
#define KORVEL_ODBC_SETTING "x"
#define KORVEL_ODBC_EXPECTED SQL_OV_ODBC2
#include "test_odbc_shared.h"
