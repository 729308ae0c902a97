#pragma once
// The export of the passings to a CSV file, off the window thread: the rows
// are a copy taken when the export starts, so the table goes on meanwhile.
// The file is written through QSaveFile: a failed or cancelled export leaves
// any earlier file of that name as it was.

#include "modello_passaggi.h"
#include "passaggi.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class QTimer;

// The two kinds of CSV file the save dialog offers.
enum class FormatoCsv {
    Virgola,        // RFC 4180: comma, UTF-8 without byte-order mark
    PuntoEVirgola,  // what Italian spreadsheets open directly: semicolon, UTF-8 with byte-order mark
};

// The save dialog's file types, in the order offered, and the kind each means.
QString FiltriCsv();
FormatoCsv FormatoDalFiltro(const QString &filtro);

// Why `file` must not be written, in Italian; empty when it may be.  A link
// whose target belongs to another user is never written through, and a
// folder that is missing or not writable is said as such.
QString DestinazioneVietata(const QString &file);

// The outcome of one export.
struct EsitoEsportazione {
    bool riuscita = false;
    bool annullata = false;
    QString errore;  // in Italian, when neither
    qint64 righe = 0;
};

// Writes `righe` to `file` in `formato`: a header row, then one row per
// record, CR LF line ends.  `fatte` counts the rows written; `fermo` asks it
// to stop (the file is then left as it was).  Runs on any thread.
EsitoEsportazione ScriviCsv(const QString &file, FormatoCsv formato, const std::vector<DatiPassaggio> &righe,
                            std::atomic<qint64> *fatte = nullptr, const std::atomic<bool> *fermo = nullptr);

// One export at a time on a thread of its own; its progress is read on the
// window thread by a timer, and Conclusa is emitted there.
class Esportazione : public QObject {
    Q_OBJECT
public:
    explicit Esportazione(QObject *genitore = nullptr);
    ~Esportazione() override;  // cancels and waits for the thread

    // Starts writing the rows of `vista` to `file`, put in the view's order
    // on the export's thread; false while an export is under way.
    bool Avvia(const QString &file, FormatoCsv formato, ModelloPassaggi::Istantanea vista);
    void Annulla();
    bool InCorso() const { return thread_.joinable(); }
    qint64 Totale() const { return totale_; }
    qint64 Fatte() const { return fatte_.load(); }
    QString File() const { return file_; }

signals:
    void Avanzamento(qint64 fatte, qint64 totale);
    void Conclusa(const EsitoEsportazione &esito);

private:
    void Controlla();

    std::thread thread_;
    std::atomic<qint64> fatte_{0};
    std::atomic<qint64> totaleFiltrato_{-1};  // the rows to write, once the thread has put them in order
    std::atomic<bool> fermo_{false};
    std::atomic<bool> finito_{false};
    EsitoEsportazione esito_;  // written by the thread before finito_
    qint64 totale_ = 0;
    QString file_;
    QTimer *controllo_ = nullptr;
};
