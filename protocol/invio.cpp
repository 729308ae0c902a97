/*
 * Sends a request and builds the text the two panes show of it. InviaMessaggio writes the frame
 * through the window's port and tells the window of the write. It then puts the send line on top
 * of txtDatiRicevuti and, last, replaces txtDatiInviati with TestoDatiInviati. That text joins the
 * byte list, the field dump DumpCampi reads through the command table, and the raw line. With
 * ConAttese, InvioInCorso stays set through the drain wait, so event handlers run by DoEvents can
 * see that a send is under way.
 */
#include "invio.h"

#include "codec.h"
#include "comandi.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kSetteSpazi = QStringLiteral("       ");
const QString kPortaChiusa = QStringLiteral("Porta chiusa: impossibile inviare il messaggio.");

// Upper bound of the drain wait: after this many polls the send goes on.
constexpr long long kMassimoAttese = 1'000'000'000LL;

// No decimals: a field value of 300.0 reads "300".
QString Numero(double v) { return QString::number(v, 'f', 0); }

void Avvisa(LineaDiInvio &f, const QString &testo)
{
    // The empty title makes the box show the application title.
    f.Dialoghi().MsgBox(testo, QString(), Icona::Avviso);
}

// Clears InvioInCorso however the drain wait is left.
class DrenaggioInCorso {
public:
    // Raised here and lowered by the destructor, so the flag drops however the scope is left.
    explicit DrenaggioInCorso(LineaDiInvio &f) : f_(f) { f_.InvioInCorso = true; }
    ~DrenaggioInCorso() { f_.InvioInCorso = false; }
    DrenaggioInCorso(const DrenaggioInCorso &) = delete;
    DrenaggioInCorso &operator=(const DrenaggioInCorso &) = delete;

private:
    LineaDiInvio &f_;
};
}  // namespace

QString ElencoByte(const QByteArray &frame)
{
    QString elenco;
    for (const char c : frame)
        elenco += u'(' + QString::number(static_cast<unsigned char>(c)) + u") "_s;
    return elenco;
}

QString RigaInvio(const QString &data, const QString &ora, const QByteArray &frame)
{
    return data + u' ' + ora + u" : Send : "_s + ElencoByte(frame) + kCrLf;
}

QString RigaGrezza(const QByteArray &frame)
{
    QString riga;
    riga.reserve(frame.size() * 2);
    for (const char c : frame) {
        const auto b = static_cast<unsigned char>(c);
        riga += u':';
        // Control bytes become visible pictures, for example byte 10 becomes U+240A.
        if (b < 32)
            riga += QChar(0x2400 + b);
        else if (b == 127)
            riga += QChar(0x2421);
        else
            riga += QChar(b);  // 32-126 ASCII, 128-255 Latin-1
    }
    return riga;
}

QString DumpCampi(int comando, const QByteArray &frame)
{
    const qsizetype l = frame.size();
    QString dump;
    // Positions count from 1: the header takes 1-3, data start at 4, and for a 12-byte frame the
    // checksum is 7-10 and the end bytes 11-12.
    dump += u"StartMessage=("_s + QString::number(ByteInFrame(frame, 1)) + u") "_s + kCrLf;
    dump += u"Comando=("_s + QString::number(ByteInFrame(frame, 2)) + u") "_s + kCrLf;
    dump += u"Reader=("_s + QString::number(ByteInFrame(frame, 3)) + u") "_s + kCrLf;
    // The data fields the command table labels, each where its width puts it.
    if (const DefinizioneComando *c = ComandoDi(comando)) {
        int posizione = 4;
        for (const Parametro &p : c->parametri) {
            if (!p.etichetta.isEmpty())
                dump += p.etichetta + Numero(NumeroInFrame(frame, posizione, p.larghezza)) + u") "_s + kCrLf;
            // Unlabelled fields still move the position, so the labelled ones after them are read
            // at their own place.
            posizione += p.larghezza;
        }
    }
    dump += u"CheckSum=("_s + QString::number(ByteInFrame(frame, l - 5)) + u") "_s
            + u" ("_s + QString::number(ByteInFrame(frame, l - 4)) + u") "_s
            + u" ("_s + QString::number(ByteInFrame(frame, l - 3)) + u") "_s
            + u" ("_s + QString::number(ByteInFrame(frame, l - 2)) + u") "_s + kCrLf;
    dump += u"CheckSum valore assoluto=("_s + Numero(NumeroInFrame(frame, l - 5, 4))
            + u")"_s + kCrLf;
    dump += u"EndMessage=("_s + QString::number(ByteInFrame(frame, l - 1)) + u") "_s
            + u" ("_s + QString::number(ByteInFrame(frame, l)) + u") "_s;
    return dump;
}

QString TestoDatiInviati(int comando, const QByteArray &frame)
{
    // Header line: command number, frame length and byte list, set apart by seven spaces.
    QString testo = kCrLf + u"Tipo Messaggio inviato = "_s + QString::number(comando) + kSetteSpazi
                    + u"Lunghezza messaggio inviato = "_s + QString::number(frame.size())
                    + kSetteSpazi + ElencoByte(frame) + kCrLf;
    testo += kCrLf + DumpCampi(comando, frame) + kCrLf;
    testo += kCrLf + RigaGrezza(frame) + kCrLf;
    return testo;
}

QString DataSistema(const QDate &data)
{
    return QLocale::system().toString(data, QLocale::ShortFormat);
}

QString OraSistema(const QTime &ora)
{
    const QLocale locale = QLocale::system();
    // The long format ends with the time zone ("t"); the send line has none.
    const QString lungo = locale.timeFormat(QLocale::LongFormat);
    QString formato;
    bool citazione = false;
    for (const QChar c : lungo) {
        // Quoted literal text is copied as it stands, so a quoted "t" survives.
        if (c == u'\'')
            citazione = !citazione;
        // Drops the time-zone letter: "HH:mm:ss t" becomes "HH:mm:ss ", then trimmed.
        if (!citazione && c == u't')
            continue;
        formato += c;
    }
    return locale.toString(ora, formato.trimmed());
}

void Attendi(double ms)
{
    const double arrotondato = ArrotondaPari(ms);
    // A NaN fails this test too, since every comparison with it is false.
    if (!(arrotondato > 0))  // negative, zero or not a number
        return;
    // Longer waits are cut to the largest 32-bit count of milliseconds.
    const double limite = 2147483647.0;  // about 24.8 days
    std::this_thread::sleep_for(
        std::chrono::milliseconds(static_cast<long long>(std::min(arrotondato, limite))));
}

bool InviaMessaggio(LineaDiInvio &f, char comando, const QByteArray &frameDaInviare, Consegna consegna,
                    const std::function<void()> &scritto)
{
    // Own copy: the caller's buffer may be rebuilt while events run below.
    const QByteArray frame = frameDaInviare;
    const int n = static_cast<unsigned char>(comando);
    PortaSeriale &porta = f.MSComm1();
    const bool attese = consegna == Consegna::ConAttese;

    // Only ConAttese checks and waits; Immediata writes at once, so the acceptance run can time
    // the reply from the write.
    if (attese) {
        // A closed port is said as such: whatever failure the port recorded
        // belongs to an earlier attempt (an opening that failed, a lost
        // device).
        if (!porta.PortOpen()) {
            Avvisa(f, kPortaChiusa);
            return false;
        }
        Attendi(50);
    }
    // Immediata fails without a box; the caller judges the failure from the port.
    if (!porta.setOutput(frame)) {
        if (attese) {
            // The port may have closed during the wait.
            const QString errore = porta.Errore();
            Avvisa(f, !porta.PortOpen() ? kPortaChiusa
                      : errore.isEmpty()
                          ? QStringLiteral("Scrittura sulla porta non riuscita: messaggio non inviato.")
                          : errore);
        }
        return false;
    }
    // Emptied before the drain, so the pane shows no stale dump while events run.
    if (attese)
        f.ImpostaInviati(QString());
    f.Inviato(frame);
    if (scritto)
        scritto();

    // The time is taken after the write, so the line stamps the moment of sending.
    const QDateTime adesso = QDateTime::currentDateTime();
    f.PremettiRicevuti(RigaInvio(DataSistema(adesso.date()), OraSistema(adesso.time()), frame));
    if (attese) {
        Attendi(50);
        const DrenaggioInCorso guardia(f);
        // Each empty poll lets events run; the bound keeps the wait from lasting forever on a port
        // that never drains.
        for (long long i = 0; i < kMassimoAttese; ++i) {
            if (porta.OutBufferCount() == 0)
                break;
            f.DoEvents();
        }
    }

    // Built from the local copy, so it matches what was written even if the caller's buffer
    // changed meanwhile.
    f.ImpostaInviati(TestoDatiInviati(n, frame));
    return true;
}
