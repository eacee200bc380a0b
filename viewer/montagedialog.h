#ifndef SORVANE_VIEWER_MONTAGEDIALOG_H
#define SORVANE_VIEWER_MONTAGEDIALOG_H

#include <QDialog>

#include <optional>
#include <vector>

#include "viewer/montage.h"

class QListWidget;
class QTableWidget;

namespace montagedialog {
// Asks for a montage file and reads it for `sigs`; none when the user
// cancelled or a box over `parent` said why it could not be read.
std::optional<montage::Montage> askload(QWidget *parent, const std::vector<montage::SignalInfo> &sigs);
// Asks for a file name and writes `m` there, or says why it could not.
void asksave(QWidget *parent, const montage::Montage &m, const std::vector<montage::SignalInfo> &sigs);
}  // namespace montagedialog

// The montage dialog ("Montage"): one row per derivation, with its kind
// (the signal alone, bipolar, average reference), its signal, its
// reference signal, its gain and its label, and beside the table the
// signals the selected row's average takes.  "O.K." builds every row and
// hands the montage on, or says why a row cannot be made and stays open.
class MontageDialog : public QDialog {
  Q_OBJECT

public:
  MontageDialog(QWidget *parent, const std::vector<montage::SignalInfo> &sigs, const montage::Montage &current);

  // The table's columns.
  enum Column { kindcolumn, signalcolumn, referencecolumn, gaincolumn, labelcolumn };
  // The kinds, in the order the kind column lists them.
  enum Kind { alone, bipolar, average };

signals:
  void chosen(const montage::Montage &m);

public slots:
  void accept() override;

private:
  void setrows(const montage::Montage &m);
  void addrow(const montage::Derivation &d);
  void removerow();
  void load();
  void save();
  // The montage of the rows, or none once a box has said why a row
  // cannot be made.
  std::optional<montage::Montage> build();
  void showset();
  void kindchanged(int row);

  const std::vector<montage::SignalInfo> sigs;
  QTableWidget *table;
  QListWidget *averageset;
  // Per row, the signals its average takes.
  std::vector<std::vector<int>> sets;
};

#endif
