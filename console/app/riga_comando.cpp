/*
 * Turns the argument list into a RigaComando and builds the running console. LeggiRigaComando
 * checks options in a fixed order, and any bad value becomes a refusal with exit code 2 and a
 * message for standard error. ApplicaRigaComando and OperatoreConId carry the accepted options
 * into the console. AvviaConsole builds the operator, the window on it and the window's
 * connections, then applies the port options.
 */
#include "riga_comando.h"

#include "collegamenti.h"
#include "dispositivo_porta.h"
#include "frm_main.h"
#include "porta.h"
#include "rete.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

#include <utility>

namespace {

// Exit code of every refusal; help and version leave codiceUscita at its default 0.
constexpr int kCodiceRifiuto = 2;
const QString kProgramma = QStringLiteral("tavolux-race");

// A whole number in decimal within [minimo, massimo].
std::optional<int> Intero(const QString &testo, int minimo, int massimo)
{
    bool ok = false;
    // Surrounding spaces are dropped, only base 10 is read and both bounds are included: with 1 to
    // 16, " 7 " gives 7, while "0x3", "17" and an empty text give nullopt.
    const int valore = testo.trimmed().toInt(&ok, 10);
    if (!ok || valore < minimo || valore > massimo)
        return std::nullopt;
    return valore;
}

RigaComando Rifiuto(const QString &motivo)
{
    RigaComando riga;
    riga.esci = true;
    riga.codiceUscita = kCodiceRifiuto;
    // The message names the program, points to --help and ends with a newline, so main can write
    // it to standard error as it is.
    riga.errore = QStringLiteral("%1: %2\nVedere \"%1 --help\".\n").arg(kProgramma, motivo);
    return riga;
}

RigaComando Fine(const QString &testo)
{
    RigaComando riga;
    riga.esci = true;
    riga.uscita = testo;
    return riga;
}

}  // namespace

RigaComando LeggiRigaComando(const QStringList &argomenti)
{
    QCommandLineParser lettore;
    lettore.setApplicationDescription(QStringLiteral(
        "Console di prova per un decoder di cronometraggio su linea seriale RS-232.\n"
        "Senza opzioni usa le impostazioni della porta memorizzate e chiede l'id del decoder."));
    const QCommandLineOption aiuto({QStringLiteral("h"), QStringLiteral("help")},
                                   QStringLiteral("Mostra questo aiuto ed esce."));
    const QCommandLineOption versione({QStringLiteral("v"), QStringLiteral("version")},
                                      QStringLiteral("Mostra la versione ed esce."));
    const QCommandLineOption porta(
        {QStringLiteral("p"), QStringLiteral("port")},
        QStringLiteral("La porta di comunicazione da usare (da 1 a 16), al posto di quella "
                       "memorizzata, per questa esecuzione."),
        QStringLiteral("numero"));
    const QCommandLineOption dispositivo(
        {QStringLiteral("d"), QStringLiteral("device")},
        QStringLiteral("Il dispositivo della porta per questa esecuzione (per esempio "
                       "/dev/ttyUSB0); non viene memorizzato."),
        QStringLiteral("percorso"));
    const QCommandLineOption id(
        {QStringLiteral("i"), QStringLiteral("id")},
        QStringLiteral("L'id del decoder (da 1 a 250): la richiesta all'avvio non viene mostrata."),
        QStringLiteral("numero"));
    const QCommandLineOption collaudo(
        QStringLiteral("collaudo"),
        QStringLiteral("Collaudo senza finestra (e senza display) del decoder --id sulla porta --port, o su "
                       "ogni --device uno dopo l'altro: una riga per passo, poi l'esito. Uscita 0 se tutti "
                       "superati, 1 se un passo è fallito, 2 per un errore d'uso, una porta che non si apre, "
                       "un report che non si può scrivere o un'interruzione (Ctrl+C)."));
    const QCommandLineOption report(
        QStringLiteral("report"),
        QStringLiteral("Con --collaudo: scrive in questa cartella il report HTML e PDF di ogni decoder "
                       "(nomi con data, porta e firmware)."),
        QStringLiteral("cartella"));
    const QCommandLineOption junit(
        QStringLiteral("junit"),
        QStringLiteral("Con --collaudo: scrive l'esito in questo file JUnit XML (una testsuite per decoder, "
                       "un testcase per passo)."),
        QStringLiteral("file"));
    const QCommandLineOption ascolto(
        QStringLiteral("ascolto"),
        QStringLiteral("Con --collaudo: secondi di ascolto dei passaggi (da 2 a 600, 10 se non indicato)."),
        QStringLiteral("secondi"));
    lettore.addOptions({aiuto, versione, porta, dispositivo, id, collaudo, report, junit, ascolto});

    // A failed parse is reported by its first unknown option if there is one, else by Qt's own
    // error text, such as for an option given without its value.
    if (!lettore.parse(argomenti)) {
        if (!lettore.unknownOptionNames().isEmpty())
            return Rifiuto(QStringLiteral("opzione sconosciuta: \"%1\"")
                               .arg(lettore.unknownOptionNames().first()));
        return Rifiuto(lettore.errorText());
    }
    // Help is checked before any value, so --help with a bad --port still prints help and exits 0;
    // version comes next.
    if (lettore.isSet(aiuto)) {
        // The usage line names the program as it was called.
        QString testo = lettore.helpText();
        // Everything up to the first newline, Qt's usage line, is replaced by the Italian one
        // naming the program as called.
        const qsizetype finePrimaRiga = testo.indexOf(u'\n');
        testo.replace(0, finePrimaRiga,
                      QStringLiteral("Uso: %1 [opzioni]")
                          .arg(argomenti.isEmpty() ? kProgramma : argomenti.first()));
        testo.replace(QStringLiteral("\nOptions:\n"), QStringLiteral("\nOpzioni:\n"));
        testo += QStringLiteral("\nEsempio: %1 --port 3 --device /dev/ttyUSB0 --id 1\n").arg(kProgramma);
        testo += QStringLiteral("Collaudo: %1 --collaudo --id 1 --device /dev/ttyUSB0 --device /dev/ttyUSB1 "
                                "--report collaudi --junit collaudi/esito.xml\n")
                     .arg(kProgramma);
        return Fine(testo);
    }
    if (lettore.isSet(versione))
        return Fine(QStringLiteral("%1 %2\n").arg(kTitoloApplicazione, QStringLiteral(TAVOLUX_VERSIONE)));
    // Only options are taken; any positional argument is refused, naming the first.
    if (!lettore.positionalArguments().isEmpty())
        return Rifiuto(QStringLiteral("argomento inatteso: \"%1\"")
                           .arg(lettore.positionalArguments().first()));

    RigaComando riga;
    if (lettore.isSet(porta)) {
        const QString testo = lettore.value(porta);
        riga.opzioni.porta = Intero(testo, 1, 16);
        if (!riga.opzioni.porta)
            return Rifiuto(QStringLiteral("porta non valida: \"%1\" (serve un numero da 1 a 16)").arg(testo));
    }
    // Read before the devices, because more than one --device is allowed only with --collaudo.
    riga.opzioni.collaudo = lettore.isSet(collaudo);
    riga.opzioni.dispositivi = lettore.values(dispositivo);
    if (riga.opzioni.dispositivi.size() > 1 && !riga.opzioni.collaudo)
        return Rifiuto(QStringLiteral("più di un --device solo con --collaudo"));
    // Each device is checked in order and the first bad one ends the run: an empty path is
    // refused, a network name must parse, and any other path must exist now.
    for (const QString &percorso : std::as_const(riga.opzioni.dispositivi)) {
        if (percorso.isEmpty())
            return Rifiuto(QStringLiteral("il dispositivo non può essere vuoto"));
        // A network line, in any case of its scheme as in the store, is
        // checked for its form; it can only be reached once opened.
        QString motivo;
        if (NomeDiRete(percorso) && !LeggiIndirizzoRete(percorso, motivo))
            return Rifiuto(QStringLiteral("dispositivo \"%1\": %2").arg(percorso, motivo));
        if (!NomeDiRete(percorso) && !QFileInfo::exists(percorso))
            return Rifiuto(QStringLiteral("il dispositivo \"%1\" non esiste").arg(percorso));
    }
    // value(0) gives an empty string when no --device was given, which leaves the port on its own
    // device.
    riga.opzioni.dispositivo = riga.opzioni.dispositivi.value(0);
    if (lettore.isSet(id)) {
        const QString testo = lettore.value(id);
        riga.opzioni.idDecoder = Intero(testo, 1, 250);
        if (!riga.opzioni.idDecoder)
            return Rifiuto(QStringLiteral("id del decoder non valido: \"%1\" (serve un numero da 1 a 250)").arg(testo));
    }
    // --report, --junit and --ascolto each need --collaudo; the refusal names the option by its
    // first name, as in "--report solo con --collaudo".
    for (const QCommandLineOption *solo : {&report, &junit, &ascolto})
        if (lettore.isSet(*solo) && !riga.opzioni.collaudo)
            return Rifiuto(QStringLiteral("--%1 solo con --collaudo").arg(solo->names().constFirst()));
    // A bench run needs no id: without one the start-up prompt is shown as usual.
    if (!riga.opzioni.collaudo)
        return riga;
    // An unattended run has nobody to answer the prompt, so the id is required.
    if (!riga.opzioni.idDecoder)
        return Rifiuto(QStringLiteral("--collaudo vuole l'id del decoder: --id da 1 a 250"));
    if (lettore.isSet(ascolto)) {
        const QString testo = lettore.value(ascolto);
        riga.opzioni.ascoltoS = Intero(testo, 2, 600);
        if (!riga.opzioni.ascoltoS)
            return Rifiuto(QStringLiteral("ascolto non valido: \"%1\" (serve un numero di secondi da 2 a 600)").arg(testo));
    }
    if (lettore.isSet(report)) {
        riga.opzioni.cartellaReport = lettore.value(report);
        const QFileInfo cartella(riga.opzioni.cartellaReport);
        // A folder that does not exist yet is accepted; only an empty value or an existing path
        // that is not a directory is refused.
        if (riga.opzioni.cartellaReport.isEmpty() || (cartella.exists() && !cartella.isDir()))
            return Rifiuto(QStringLiteral("la cartella dei report \"%1\" non è una cartella").arg(riga.opzioni.cartellaReport));
    }
    if (lettore.isSet(junit)) {
        riga.opzioni.fileJunit = lettore.value(junit);
        // The JUnit path is checked only for being non-empty; whether it can be written is found
        // out later.
        if (riga.opzioni.fileJunit.isEmpty())
            return Rifiuto(QStringLiteral("il file JUnit non può essere vuoto"));
    }
    return riga;
}

void ApplicaRigaComando(const OpzioniAvvio &opzioni, PortaSeriale &porta)
{
    // The port is still closed after start-up, so the port number is taken.
    if (opzioni.porta)
        porta.setCommPort(*opzioni.porta);
    // The port number is set first, so the device binds to the number now in effect: with --port 3
    // --device X it goes to port 3, with --device alone to whatever port start-up left.
    if (!opzioni.dispositivo.isEmpty())
        ImpostaDispositivoSessione(porta.CommPort(), opzioni.dispositivo);
}

QString OperatoreConId::InputBox(const QString &testo, const QString &titolo, const QString &predefinito)
{
    // Only a prompt whose text is exactly kTestoIdDecoder is answered, and only once:
    // std::exchange empties idDecoder_ as it returns it, so a later request for the id reaches the
    // real operator.
    if (idDecoder_ && testo == kTestoIdDecoder)
        return QString::number(*std::exchange(idDecoder_, std::nullopt));
    return operatore_.InputBox(testo, titolo, predefinito);
}

void OperatoreConId::MsgBox(const QString &testo, const QString &titolo, Icona icona)
{
    operatore_.MsgBox(testo, titolo, icona);
}

QString OperatoreConId::FileDaSalvare(const QString &titolo, const QString &proposto, const QString &filtri,
                                      QString *filtroScelto)
{
    return operatore_.FileDaSalvare(titolo, proposto, filtri, filtroScelto);
}

int OperatoreConId::Domanda(const QString &testo, const QString &titolo, const QStringList &pulsanti)
{
    return operatore_.Domanda(testo, titolo, pulsanti);
}

Console::Console() = default;
Console::Console(Console &&) noexcept = default;
Console &Console::operator=(Console &&) noexcept = default;
Console::~Console()
{
    // The window goes first, because it holds a reference to the operator.
    finestra.reset();
}

Console AvviaConsole(PortaSeriale &porta, Operatore &dialoghi, const OpzioniAvvio &opzioni)
{
    Console console;
    // The operator is made first because the window is built on a reference to it; both are on the
    // heap, so moving the returned Console keeps that reference valid.
    console.operatore = std::make_unique<OperatoreConId>(dialoghi, opzioni.idDecoder);
    console.finestra = std::make_unique<frmMain>(porta, *console.operatore);
    // The test window's menu item is connected before the port options are applied.
    CollegaCollaudo(*console.finestra);
    // Applied after the window is built, so the command line overrides what the window's start-up
    // set on the port.
    ApplicaRigaComando(opzioni, porta);
    return console;
}
