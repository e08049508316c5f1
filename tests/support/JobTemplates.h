#pragma once
// Templates of the jobs the command line runs unattended, written for a test: an HTML export of a
// query, and a data comparison of one table of two sides.
#include "compare/DataDiffEngine.h"
#include "core/Todbc.h"
#include "export/Htmlexp.h"
#include "support/TestSupport.h"

#include <QString>

// An HTML export publishing query with rows per page into folder (pages prefix + "p1.htm" ...
// prefix + "pLast.htm", a row "<tr><td>...</td></tr>"), on the login given.
inline THTMLFmt HtmlJobFmt(const QString& dsn, const QString& user, const QString& password, const QString& query,
                           int rowsPerPage, const QString& folder, const QString& prefix = "q") {
  THTMLFmt fmt;
  fmt.setField(THTMLField::HeaderCell, "<th>::DATA</th>");
  fmt.setField(THTMLField::EvenRow, "<tr>::DATA</tr>");
  fmt.setField(THTMLField::OddRow, "<tr>::DATA</tr>");
  fmt.setField(THTMLField::EvenColumn, "<td>::DATA</td>");
  fmt.setField(THTMLField::OddColumn, "<td>::DATA</td>");
  fmt.setField(THTMLField::TargetFolder, folder);
  fmt.setField(THTMLField::FilePrefix, prefix);
  fmt.setField(THTMLField::UserId, user);
  fmt.setField(THTMLField::Password, password);
  fmt.setField(THTMLField::DataSource, dsn);
  fmt.setRowsPerPage(rowsPerPage);
  fmt.setQuery(query);
  return fmt;
}

// The same written as a template file ("qp1.htm" ... "qpLast.htm"); its path.
inline QString HtmlJobTemplate(const QString& dsn, const QString& user, const QString& password, const QString& query,
                               int rowsPerPage, const QString& folder) {
  THTMLFmt fmt = HtmlJobFmt(dsn, user, password, query, rowsPerPage, folder);
  fmt.setTemplateFile(NewTmpDir("het") + "/t.het");
  EXPECT_TRUE(fmt.writeToFile()) << fmt.getLastError().toStdString();
  return fmt.getTemplateFile();
}

// One side of a comparison: its data source and login.
struct TDiffSide {
  QString dsn, user, password;
};

// A data comparison template of table (sides "Left" and "Right", both connected to read its columns)
// into report.
inline QString DataDiffJobTemplate(const TDiffSide& a, const TDiffSide& b, const QString& report,
                                   const QString& table = "t") {
  TDataDifferentiator e;
  e.setConnectionA(new TDirectDB(nullptr, a.user, a.password, a.dsn, true, TDirectDB::TNoLoginDialog{}));
  e.setConnectionB(new TDirectDB(nullptr, b.user, b.password, b.dsn, true, TDirectDB::TNoLoginDialog{}));
  e.setNickNameA("Left");
  e.setNickNameB("Right");
  e.setReportFileName(report);
  auto* holder = new TDFTableHolder;
  holder->selected = true;
  holder->tableName = table;
  e.getTables() << holder;
  e.loadTableFields(holder);
  EXPECT_FALSE(holder->fields.isEmpty());
  const QString ddt = NewTmpDir("ddt") + "/job.ddt";
  EXPECT_TRUE(e.saveTemplate(ddt));
  return ddt;
}
