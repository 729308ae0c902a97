/*
 * Builds and drives the end-to-end bench, then reads and compares its two logs. Banco starts an
 * EmulatoreProcesso and, for RFC 2217, a Ser2net in front of it. It stores the device as port 1 in
 * the test settings and points the message log at its temporary folder. It then builds the window
 * through AvviaConsole on `contata`, so every chunk the console reads is counted and hashed. Tests
 * open the port with Apri, press buttons with Premi and wait with Finche, which pumps the event
 * loop so the window's timers keep running. Afterwards, LeggiTraffico over the emulator log and
 * Record() over the console log both feed Confronta.
 */
#include "banco.h"

#include "ambiente.h"
#include "archivio.h"
#include "log.h"
#include "riga_comando.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include <sys/resource.h>

// ---------------------------------------------------------------------------
// Emulator

quint64 Impronta(const QByteArray &byte, quint64 impronta)
{
    // One FNV-1a step per byte: xor the byte in, then multiply by the 64-bit FNV prime, wrapping
    // modulo 2^64. Because each step only uses the running value, hashing chunks one after another
    // gives the same result as hashing the whole stream.
    for (const char c : byte)
        impronta = (impronta ^ static_cast<quint8>(c)) * 1099511628211ull;
    return impronta;
}

QByteArray PortaContata::Input()
{
    // Counts and hashes exactly the bytes handed to the caller, so `letti` and `impronta` can be
    // set against the emulator's `scritti` and `impronta` totals.
    QByteArray dati = porta_.Input();
    letti += dati.size();
    impronta = Impronta(dati, impronta);
    // `flusso` grows only while `conserva` is true; otherwise only the count and the hash are
    // kept.
    if (conserva)
        flusso += dati;
    return dati;
}

EmulatoreProcesso::EmulatoreProcesso(const QStringList &argomenti)
{
    // Stderr is thrown away; the emulator logs to the file passed with --log inside `cartella_`,
    // which Log() reads back.
    processo_.setStandardErrorFile(QProcess::nullDevice());
    processo_.start(QStringLiteral(EMULATORE_BINARIO), argomenti + QStringList{QStringLiteral("--log"), FileLog()});
    // On a failed start `percorso_` stays empty, and Banco takes that as not ready.
    if (!processo_.waitForStarted(5000))
        return;
    // Waits in 5 s slices for a whole line and gives up when a slice times out, so readLine may
    // then return partial or empty text.
    while (!processo_.canReadLine() && processo_.waitForReadyRead(5000)) {
    }
    percorso_ = QString::fromLocal8Bit(processo_.readLine()).trimmed();
}

EmulatoreProcesso::~EmulatoreProcesso()
{
    Ferma();
}

QString EmulatoreProcesso::FileLog() const
{
    return cartella_.filePath(QStringLiteral("emulator.log"));
}

QString EmulatoreProcesso::Log() const
{
    QFile file(FileLog());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

std::optional<TotaliLinea> EmulatoreProcesso::Totali(int ms)
{
    // The pattern ends in "\n", so a totals line still half written is not matched.
    static const QRegularExpression forma(
        QStringLiteral("-- totals: (\\d+) bytes written, fnv1a64 ([0-9a-f]{16}), (\\d+) bytes queued\\n"));
    // Counts the totals lines before asking, so the wait ends only on a new line, not on one left
    // from an earlier request.
    const auto quante = [this] { return Log().count(QStringLiteral("-- totals: ")); };
    const qsizetype prima = quante();
    processo_.write("totals\n");
    processo_.waitForBytesWritten(1000);
    if (!Finche([&] { return quante() > prima; }, ms))
        return std::nullopt;
    QRegularExpressionMatch ultimo;
    // Keeps the last match, the newest totals: decimal bytes written, 16 hex digits of hash,
    // decimal bytes queued.
    for (auto m = forma.globalMatch(Log()); m.hasNext();)
        ultimo = m.next();
    if (!ultimo.hasMatch())
        return std::nullopt;
    return TotaliLinea{ultimo.captured(1).toLongLong(), ultimo.captured(2).toULongLong(nullptr, 16),
                       ultimo.captured(3).toLongLong()};
}

int EmulatoreProcesso::Ferma()
{
    // Already stopped or never started: gives the exit code if it ended normally, otherwise -1. A
    // second call, such as the one from the destructor, just reports again.
    if (processo_.state() == QProcess::NotRunning)
        return processo_.exitStatus() == QProcess::NormalExit ? processo_.exitCode() : -1;
    // Asks with "quit" on stdin. If it has not ended after 3 s, it is killed and -1 is returned
    // whatever the kill does.
    processo_.write("quit\n");
    if (!processo_.waitForFinished(3000)) {
        processo_.kill();
        processo_.waitForFinished(3000);
        return -1;
    }
    return processo_.exitStatus() == QProcess::NormalExit ? processo_.exitCode() : -1;
}

// ---------------------------------------------------------------------------
// Logs

TrafficoEmulatore LeggiTraffico(const QString &log)
{
    // "10:00:00.123 TX 00 81 01 ... 0D 0A | meaning"
    static const QRegularExpression riga(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} (TX|RX) ([0-9A-F]{2}(?: [0-9A-F]{2})*) \\| (.*)$"));
    TrafficoEmulatore t;
    bool rumorePrima = false;
    // Lines with " -- " are emulator notes, not traffic; only those about bytes not sent or
    // dropped are kept.
    for (const QString &testo : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (testo.contains(QStringLiteral(" -- "))) {
            if (testo.contains(QStringLiteral("not sent")) || testo.contains(QStringLiteral("dropped")))
                t.perdite << testo;
            continue;
        }
        const QRegularExpressionMatch m = riga.match(testo);
        if (!m.hasMatch())
            continue;
        const QByteArray byte = QByteArray::fromHex(m.captured(2).toLatin1());
        const QString significato = m.captured(3);
        // RX lines count as requests unless the emulator marked them skipped noise or discarded;
        // their bytes never enter `flusso`.
        if (m.captured(1) == u"RX") {
            if (!significato.contains(QStringLiteral("noise skipped")) &&
                !significato.contains(QStringLiteral("discarded")))
                ++t.richieste;
            continue;
        }
        // Every TX byte, noise too, goes into `flusso`, so Confronta can check that decoded bytes
        // really went out.
        t.flusso += byte;
        // A noise write flags only the next TX frame as `dopoRumore`; each frame clears the flag,
        // so two noise writes in a row still mark just one frame.
        if (significato == u"noise") {
            ++t.bloccoRumore;
            rumorePrima = true;
            continue;
        }
        t.frame.append({byte, significato, rumorePrima, significato.contains(QStringLiteral("[bad checksum]"))});
        rumorePrima = false;
    }
    return t;
}

QStringList Righe(const QString &testo)
{
    // Empty pieces are dropped, so a trailing CR LF adds no empty line; a lone LF does not split.
    return testo.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QStringList RigheRicevute(const QString &testoPannello)
{
    QStringList ricevute;
    // Prepending reverses the panel's order, skipping its " : Send : " lines.
    for (const QString &riga : Righe(testoPannello))
        if (!riga.contains(QStringLiteral(" : Send : ")))
            ricevute.prepend(riga);
    return ricevute;
}

QStringList RigheLoggate(const QList<RecordLog> &record)
{
    QStringList loggate;
    for (const RecordLog &r : record)
        loggate << Righe(r.riga);
    return loggate;
}

QList<RecordLog> LeggiLogConsole(const QString &file, QStringList *illeggibili, QStringList *eventi)
{
    QList<RecordLog> record;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return record;
    // Latin-1 maps each byte to one character, so no byte of the file is lost or merged.
    const QString testo = QString::fromLatin1(f.readAll());
    // Line 2 of a record: the byte values, each followed by a blank, then
    // " - ll=" and their count.  A decoded line may itself hold CR LF (the
    // text of a reply 129), so line 1 is everything since the last record.
    static const QRegularExpression valori(QStringLiteral("^((?:\\d{1,3} )+) - ll=(\\d+)$"));
    // Empty pieces are kept here: the " " separator lines and the final empty text are needed
    // below.
    const QStringList righe = testo.split(QStringLiteral("\r\n"));
    QStringList primaRiga;
    for (qsizetype i = 0; i < righe.size(); ++i) {
        // An event is "--- text" followed by a line of one blank. It is recognised only while no
        // record text is pending.
        if (primaRiga.isEmpty() && righe[i].startsWith(QStringLiteral("--- ")) && i + 1 < righe.size()
            && righe[i + 1] == u" ") {
            if (eventi)
                *eventi << righe[i].mid(4);
            ++i;
            continue;
        }
        const QRegularExpressionMatch m = valori.match(righe[i]);
        // Lines gather as the record's text until a values line comes; a values line with no text
        // before it is taken as text.
        if (!m.hasMatch() || primaRiga.isEmpty()) {
            primaRiga << righe[i];
            continue;
        }
        QByteArray frame;
        for (const QString &v : m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            frame += static_cast<char>(v.toInt());
        // The count must equal ll and the next line must be " ". For example, "65 66  - ll=3"
        // gives 2 bytes against 3, so it joins the text.
        if (frame.size() != m.captured(2).toInt() || i + 1 >= righe.size() || righe[i + 1] != u" ") {
            primaRiga << righe[i];
            continue;
        }
        record.append({primaRiga.join(QStringLiteral("\r\n")), frame});
        primaRiga.clear();
        ++i;  // the line holding one blank
    }
    // The file ends in CR LF: what follows the last record is one empty text.
    if (illeggibili && primaRiga != QStringList{QString()})
        *illeggibili << primaRiga.join(QStringLiteral("\r\n"));
    return record;
}

namespace {
QString Hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ')); }
}  // namespace

Confronto Confronta(const TrafficoEmulatore &traffico, const QList<RecordLog> &record)
{
    Confronto c;
    QList<const FrameInviato *> attesi;
    for (const FrameInviato &f : traffico.frame) {
        ++c.inviati;
        // The id is the second byte; a frame shorter than two bytes gets -1 and is always
        // expected.
        const int id = f.byte.size() > 1 ? static_cast<quint8>(f.byte[1]) : -1;
        // Noise is checked first, so an id 180 or 226 frame after noise counts in `fusiConRumore`,
        // not `senzaTracciato`.
        if (f.dopoRumore)
            ++c.fusiConRumore;
        else if (id == 180 || id == 226)
            ++c.senzaTracciato;
        else
            attesi.append(&f);
    }
    c.attesi = static_cast<int>(attesi.size());

    qsizetype prossimo = 0;
    for (const RecordLog &r : record) {
        // Searches the whole stream, noise included, so a record need only be a run of bytes that
        // went out.
        if (traffico.flusso.indexOf(r.frame) < 0)
            c.difetti << QStringLiteral("decoded bytes that never went out: %1").arg(Hex(r.frame));
        qsizetype trovato = -1;
        // Searches only forward from `prossimo`, so each expected frame matches at most once and
        // in order. Identical frames are taken in turn.
        for (qsizetype k = prossimo; k < attesi.size() && trovato < 0; ++k)
            if (attesi[k]->byte == r.frame)
                trovato = k;
        if (trovato < 0) {
            // A record equal to any sent frame that is behind `prossimo`, or not expected at all
            // (after noise, id 180 or 226), lands here as a defect. Bytes equal to no frame count
            // as spurious.
            const bool inviato = std::any_of(traffico.frame.begin(), traffico.frame.end(),
                                             [&](const FrameInviato &f) { return f.byte == r.frame; });
            if (inviato)
                c.difetti << QStringLiteral("decoded again or out of order: %1").arg(Hex(r.frame));
            else
                ++c.spuri;
            continue;
        }
        // Expected frames jumped over to reach the match were never decoded.
        for (qsizetype k = prossimo; k < trovato; ++k)
            c.difetti << QStringLiteral("not decoded: %1 (%2)").arg(Hex(attesi[k]->byte), attesi[k]->significato);
        const FrameInviato &f = *attesi[trovato];
        const bool ok = r.riga.contains(QStringLiteral("CS=Ok "));
        // The verdict is right when "CS=Ok " appears exactly when the emulator did not spoil the
        // checksum.
        if (ok == f.checksumErrato)
            c.difetti << QStringLiteral("checksum verdict \"%1\" for %2 (%3)").arg(r.riga, Hex(f.byte), f.significato);
        ++c.decodificati;
        prossimo = trovato + 1;
    }
    for (qsizetype k = prossimo; k < attesi.size(); ++k)
        c.difetti << QStringLiteral("not decoded: %1 (%2)").arg(Hex(attesi[k]->byte), attesi[k]->significato);
    return c;
}

// ---------------------------------------------------------------------------
// Running the window

bool Finche(const std::function<bool()> &condizione, int ms)
{
    QElapsedTimer orologio;
    orologio.start();
    for (;;) {
        // The condition is tested after each event pass, so even `ms` of 0 runs one pass before
        // returning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (condizione())
            return true;
        if (orologio.elapsed() >= ms)
            return false;
        QThread::msleep(2);
    }
}

void Lascia(int ms)
{
    // The condition never holds, so this runs for the whole `ms`.
    Finche([] { return false; }, ms);
}

long RssKb()
{
    QFile stato(QStringLiteral("/proc/self/status"));
    if (!stato.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &riga : stato.readAll().split('\n'))
        if (riga.startsWith("VmRSS:"))
            return riga.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

double CpuSecondi()
{
    rusage uso{};
    // The result is not checked; `uso` starts zeroed, so a failure gives 0.
    getrusage(RUSAGE_SELF, &uso);
    // Seconds and microseconds are summed apart; a microsecond sum past 1e6 still converts
    // correctly through the division.
    return static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
           static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
}

// ---------------------------------------------------------------------------
// The bench

namespace {
QStringList ArgomentiEmulatore(QStringList argomenti, Trasporto trasporto)
{
    if (trasporto == Trasporto::Tcp)
        argomenti << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
    return argomenti;
}
}  // namespace

Banco::Banco(const QStringList &argomentiEmulatore, const QString &impostazioni, Trasporto trasporto)
    : emulatore(std::make_unique<EmulatoreProcesso>(ArgomentiEmulatore(argomentiEmulatore, trasporto)))
{
    // When the emulator has no path or the folder failed, `finestra` stays null and Pronto() is
    // false.
    if (emulatore->Percorso().isEmpty() || !cartella.isValid())
        return;
    dispositivo = emulatore->Percorso();
    if (trasporto == Trasporto::Rfc2217) {
        ser2net = std::make_unique<Ser2net>(emulatore->Percorso());
        if (!ser2net->Errore().isEmpty())
            return;
        dispositivo = ser2net->Dispositivo();
    }
    // No line settings left by an earlier bench; port 1 is the emulator's
    // line, never a real device.
    ArchivioDiProva().remove(QStringLiteral("Properties"));
    ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com1"), dispositivo);
    if (!impostazioni.isEmpty())
        ScriviImpostazione(QStringLiteral("Properties"), QStringLiteral("Settings"), impostazioni);
    // Set before the window is built, so the message log lands in `cartella`, where FileLogConsole
    // looks.
    ImpostaCartellaLog(cartella.path());
    operatore.risposte = {QStringLiteral("1")};  // decoder id at start-up
    // Built as the program builds it: only the dialogs at the bottom are
    // the script's.
    Console console = AvviaConsole(contata, operatore, {});
    operatoreConsole = std::move(console.operatore);
    finestra = std::move(console.finestra);
}

Banco::~Banco()
{
    // The window goes first, while the port it uses is still open and the log folder still set.
    finestra.reset();
    porta.setPortOpen(false);
    ImpostaCartellaLog(QString());
}

bool Banco::Apri()
{
    if (!finestra)
        return false;
    finestra->mnuOpen->trigger();
    return porta.PortOpen();
}

QString Banco::FileLogConsole() const
{
    return cartella.filePath(QStringLiteral("Tavolux_Log.txt"));
}

QList<RecordLog> Banco::Record(QStringList *illeggibili, QStringList *eventi) const
{
    return LeggiLogConsole(FileLogConsole(), illeggibili, eventi);
}

void Banco::Premi(int numero, const QStringList &risposte)
{
    // Answers are set before the click, because the prompts come up during it. A number with no
    // button does nothing, but `finestra` must exist.
    operatore.risposte = risposte;
    if (QPushButton *pulsante = finestra->Comando.value(numero))
        pulsante->click();
}

std::optional<TotaliLinea> Banco::FermaCronometraggio(int ms)
{
    Premi(17);
    // First waits for the emulator to log "reply 145".
    if (!Finche([&] { return emulatore->Log().contains(QStringLiteral("reply 145")); }, ms))
        return std::nullopt;
    std::optional<TotaliLinea> totali;
    // Then polls until nothing is queued. Each Totali call may itself wait up to 3 s, so this wait
    // can run past `ms`.
    if (!Finche([&] {
            totali = emulatore->Totali();
            return totali && totali->inCoda == 0;
        }, ms))
        return std::nullopt;
    return totali;
}
