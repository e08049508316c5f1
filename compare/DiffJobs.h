#pragma once
// The comparison jobs of an unattended run ("-k<template>.kdt -a", "-l<template>.ddt -a"): a
// template's schema or data comparison run without a window, through the same engine and report
// writers as the wizards.
//
// A job opens both sides with exactly the login the template holds (never the login dialog),
// runs the comparison with no progress receiver and writes the report as a run from the wizard
// does: through temporary files renamed into place at the end, so the report is there whole or
// not at all. While a job runs, the boxes the engines would show go to the debug log instead of
// standard error; what failed comes back as a list of one-line texts (empty when the job
// succeeded), each naming the template, for the caller to print. GUI thread only (the engines pump
// messages); no widgets are used.
#include <QString>
#include <QStringList>

// Runs the schema comparison of a .kdt template. Failures: the template is missing or damaged, a
// side cannot connect, the report cannot be written.
QStringList RunSchemaDiffJob(const QString& templateFileName);
// Runs the data comparison of a .ddt template. Failures: as above, and each table whose comparison
// failed.
QStringList RunDataDiffJob(const QString& templateFileName);
