#pragma once
// TfrmERDiagram: the entity-relationship diagram window. It paints a TERModel (design/ERModel: the
// boxes, relationships, orphans and selection, headless) on its scroll area, turns the pointer
// into selection, dragging, rubber bands and hand-drawn relationships, zooms and scrolls, and saves
// and opens ".ker" files. Tables arrive as WM_ADD_TABLE (owner and name apart, design/TableRef.h)
// from the table picker and the create-table dialog, both run over this modal window.
//
// The connection and plug-in come from the query window and are borrowed; a connection the window
// opens itself (Reconnect) is owned and freed with it. GUI thread only.
#include "design/ERModel.h"
#include "platform/Messages.h"
#include "platform/Prompts.h"

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <memory>
#include <vector>

class QLabel;
class QPainter;
class TDBPlugin;
class TDirectDB;

namespace Ui {
class TfrmERDiagram;
}

class TfrmERDiagram : public QDialog, public TMessageTarget {
  Q_OBJECT
public:
  TfrmERDiagram(QWidget* owner, TDBPlugin* plugin, TDirectDB* db);
  explicit TfrmERDiagram(QWidget* owner = nullptr);
  ~TfrmERDiagram() override;

  Ui::TfrmERDiagram* ui;
  TERModel Model;
  QString FileName;
  TFileRequest dlgSave, dlgOpen;
  // Whether the table picker opens 500 ms after creation (tests turn it off).
  QTimer tmrMain;

  // Runs a window over the query window's connection modally and frees it.
  static void Run(QWidget* owner, TDBPlugin* plugin, TDirectDB* db);

  TDirectDB* Connection() const { return Model.Connection; }
  void AddTable(const QString& owner, const QString& name);
  // Diagram units per pixel at zoom 1 and the current scale (pixels per unit).
  double Scale() const;
  QPoint ScrollOrigin() const;
  // A pixel position of the view as a diagram position.
  QPoint ToDiagram(QPoint pixel) const;
  QPoint ToPixel(QPoint diagram) const;
  // Draws the boxes and relationships (shadows, lines, boxes) on a painter in diagram units.
  void DrawDiagram(QPainter& p);
  void Zoom(bool in);
  bool OpenDiagram();
  bool SaveDiagram();
  // Reads or writes a diagram file; false (and the status text says why) on failure.
  bool LoadFile(const QString& fileName);
  bool SaveFile(const QString& fileName);
  bool Reconnect(const QString& dsn, const QString& user, bool storeLogin = true);
  QImage DiagramImage();
  QString StatusText(int panel) const;
  float ZoomFactor() const { return Model.Settings.Zoom; }

  // Handlers.
  void btnAddTableClick();
  void btnAddRelationClick();
  void btnArrowClick();
  void AddRelationClick(QPoint pixel);
  void DeleteSelection(bool ask);
  void DropSelectedTables();
  void GenerateCreateScript();
  void CreateNewTable1Click();
  void SelectAll();
  void SendToBack1Click();
  void BringToFront1Click();
  void pnlBackColorClick();
  void CopyToClipboard();
  void btnPrintClick();
  void DumpState();
  void scrMainMouseDown(QPoint pixel, Qt::KeyboardModifiers mods);
  void scrMainMouseMove(QPoint pixel);
  void scrMainMouseUp();

  qintptr WndProc(TMessage& msg, bool& handled) override;

protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

private:
  void Init(TDBPlugin* plugin, TDirectDB* db);
  // The bold font the boxes are sized with (diagram units).
  QFont BoxFont() const;
  void Repaint();
  void SyncOptions();
  void ShowPicker();
  TERDisplayOptions Options() const;
  void SetStatus(int panel, const QString& text);
  void SetBackColor(quint32 bgr);

  // Connections the window opened; kept until it closes, since boxes keep the connection they
  // were made on.
  std::vector<std::unique_ptr<TDirectDB>> m_ownDBs;
  QLabel* m_panels[3] = {};
  bool m_mouseDown = false;
  QPoint m_press;   // pixels
  QPoint m_pointer; // diagram units
  bool m_band = false;
  QRect m_bandRect; // view units, unordered: press corner to current corner
};
