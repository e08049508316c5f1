#pragma once
// Trace output of the test data engine (its steps, the holders' sources, template byte counts),
// off unless enabled with QT_LOGGING_RULES="korvel.testdata.debug=true". Any thread.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTestDataTrace)
