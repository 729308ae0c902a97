#include "test_automatico.h"

#include "catalogo.h"
#include "codec.h"
#include "finestra.h"
#include "invio.h"
#include "pannello.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <algorithm>
#include <array>

namespace {

// The queries of a cycle in their sending order, with their trace text.
struct ComandoCiclo {
    QCheckBox *PaginaTestAutomatico::*casella;
    int numero;
    const char *testo;
};
constexpr std::array<ComandoCiclo, 4> kComandiCiclo{{
    {&PaginaTestAutomatico::dataOra, 5, " - msg 05 consulta data ora"},
    {&PaginaTestAutomatico::versione, 1, " - msg 01 versione firmware"},
    {&PaginaTestAutomatico::memoria, 2, " - msg 02 memoria disponibile"},
    {&PaginaTestAutomatico::passaggi, 9, " - msg 09 interroga transiti"},
}};
// The size above which the trace is emptied after a cycle.
constexpr qsizetype kLimiteTraccia = 65000;
constexpr double kMinimoCicli = -32768;
constexpr double kMassimoCicli = 32767;

const QString kPortaChiusa = QStringLiteral("porta chiusa");
const QString kCicliNonValidi =
    QStringLiteral("Numero di cicli non valido: inserire un numero da -32768 a 32767.");

}  // namespace

TestAutomatico::TestAutomatico(Finestra &finestra, const PaginaTestAutomatico &pagina)
    : finestra_(finestra), pagina_(pagina)
{
}

void TestAutomatico::FinestraInChiusura()
{
    if (inCorso_)
        chiusuraDurante_ = true;
}

void TestAutomatico::Esegui()
{
    if (inCorso_ || finestra_.InvioInCorso)
        return;
    inCorso_ = true;
    chiusuraDurante_ = false;
    pagina_.avvia->setEnabled(false);
    const auto fine = qScopeGuard([this] {
        inCorso_ = false;
        pagina_.avvia->setEnabled(true);
    });

    FermaCiclo = 0;
    Operatore &operatore = finestra_.Dialoghi();
    if (!finestra_.MSComm1().PortOpen()) {
        operatore.MsgBox(kPortaChiusa, QString(), Icona::Nessuna);
        return;
    }
    // Fields that do not read as numbers take their defaults.
    if (!NumeroTesto(pagina_.pausa->text()))
        pagina_.pausa->setText(QStringLiteral("0"));
    if (!NumeroTesto(pagina_.cicli->text()))
        pagina_.cicli->setText(QStringLiteral("5"));
    // The count must fit a 16-bit integer once rounded; the cycles run up
    // to the count as typed.
    const double conteggio = NumeroTesto(pagina_.cicli->text()).value_or(0);
    const double arrotondato = ArrotondaPari(conteggio);
    if (arrotondato < kMinimoCicli || arrotondato > kMassimoCicli) {
        operatore.MsgBox(kCicliNonValidi, QString(), Icona::Avviso);
        return;
    }

    bool interrotto = false;
    for (ContaCicli = 1; ContaCicli <= conteggio && !interrotto; ContaCicli += 1) {
        interrotto = !Ciclo();
        if (pagina_.traccia->Len() > kLimiteTraccia)
            pagina_.traccia->clear();
        if (FermaCiclo == -1)
            ContaCicli = 99999999;
    }
    pagina_.traccia->Aggiungi(QStringLiteral("\r\n\r\nFINE"));
}

bool TestAutomatico::Ciclo()
{
    pagina_.traccia->clear();
    for (const ComandoCiclo &comando : kComandiCiclo) {
        if ((pagina_.*comando.casella)->checkState() != Qt::Checked)
            continue;
        // The port may have been closed, or the window, while events ran.
        if (chiusuraDurante_)
            return false;
        if (!finestra_.MSComm1().PortOpen()) {
            finestra_.Dialoghi().MsgBox(kPortaChiusa, QString(), Icona::Nessuna);
            return false;
        }
        Comando_Click(finestra_, comando.numero);
        pagina_.traccia->Aggiungi(QStringLiteral("\r\nprogr. %1%2")
                                      .arg(qint64(ContaCicli), 8, 10, QLatin1Char('0'))
                                      .arg(QString::fromLatin1(comando.testo)));
        // The pause is read anew for every command: the number it starts
        // with; a negative one waits nothing.
        const QString pausa = pagina_.pausa->text();
        Attendi(std::max(0.0, NumeroTesto(pausa).value_or(NumeroIniziale(pausa))));
        finestra_.DoEvents();
    }
    return true;
}
