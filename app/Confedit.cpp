#include "app/Confedit.h"

#include "app/About.h"
#include "app/PConfig.h"
#include "core/Glob.h"

#include <Qsci/qsciscintilla.h>

TEasyEditorParser* SharedSQLParser() {
  if (frmAbout && frmAbout->parMain)
    return frmAbout->parMain;
  static TEasyEditorParser* fallback = [] {
    auto* p = new TEasyEditorParser; // lives until the process ends
    p->SetUseGlobalSettings(true);
    p->TakeGlobalStyles();
    return p;
  }();
  return fallback;
}

void ConfigureSQLEditor(QsciScintilla* editor) {
  if (!editor)
    return;
  editor->setUtf8(true);
  editor->setEolMode(QsciScintilla::EolUnix);
  editor->setLexer(new TSQLLexer(SharedSQLParser(), editor));
  ApplyGlobalEditorSettings(editor);
  QObject::connect(&EasyEditSettings(), &TEasyEditSettings::Applied, editor,
                   [editor] { ApplyGlobalEditorSettings(editor); });
  // Scroll bars only when the text needs them.
  editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
  editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
  editor->setIndentationWidth(StrToIntDef(ReadSetting(QStringLiteral("BlockIndent"), QStringLiteral("4")), 4));
}
