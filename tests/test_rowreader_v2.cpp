// The row reader in blocks on ODBC version 2 (any "DesiredOdbcVer" but "3").
#define KORVEL_ODBC_SETTING "2"
#define KORVEL_ODBC_EXPECTED SQL_OV_ODBC2
#include "test_rowreader_shared.h"
