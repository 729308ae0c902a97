// The real modal prompt and message box, answered from a timer while they run.
#include "dialoghi.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `azione` on the modal dialog as soon as it is up.
template <class Dialogo>
void AlDialogo(std::function<void(Dialogo *)> azione)
{
    // A heap timer polls every 5 ms because the dialog's exec blocks the test. Its timeouts are
    // delivered by the dialog's own event loop.
    auto *attesa = new QTimer;
    attesa->setInterval(5);
    // The lambda captures the timer pointer and a copy of `azione`, so it still works after
    // AlDialogo has returned.
    QObject::connect(attesa, &QTimer::timeout, [attesa, azione] {
        if (auto *dialogo = qobject_cast<Dialogo *>(QApplication::activeModalWidget())) {
            // Stopping the timer first makes the action run only once. deleteLater defers the
            // deletion, since the timer is still inside its own timeout signal.
            attesa->stop();
            attesa->deleteLater();
            azione(dialogo);
        }
    });
    // Started before the blocking call, so it is already running when the dialog opens.
    attesa->start();
}

TEST(DialoghiQt, InputBoxShowsTitleTextAndProposedEntryAndGivesTheAnswer)
{
    DialoghiQt dialoghi;
    QString titolo, testo, proposta;
    // The answer is set up before InputBox is called, because that call does not return until the
    // dialog closes.
    AlDialogo<QInputDialog>([&](QInputDialog *d) {
        titolo = d->windowTitle();
        testo = d->labelText();
        proposta = d->textValue();
        d->setTextValue(QStringLiteral("42"));
        d->accept();
    });
    EXPECT_EQ(dialoghi.InputBox(QStringLiteral("Inserire il numero"), QStringLiteral("Richiesta parametro"),
                                QStringLiteral("1")),
              QStringLiteral("42"));
    EXPECT_EQ(titolo, QStringLiteral("Richiesta parametro"));
    EXPECT_EQ(testo, QStringLiteral("Inserire il numero"));
    EXPECT_EQ(proposta, QStringLiteral("1"));
}

TEST(DialoghiQt, InputBoxCancelGivesEmptyTextAndNoTitleGivesTheApplicationTitle)
{
    DialoghiQt dialoghi;
    QString titolo;
    AlDialogo<QInputDialog>([&](QInputDialog *d) {
        titolo = d->windowTitle();
        d->setTextValue(QStringLiteral("7"));
        // Cancel gives an empty string even though "7" was typed.
        d->reject();
    });
    EXPECT_EQ(dialoghi.InputBox(QStringLiteral("?"), QString(), QStringLiteral("5")), QString());
    // An empty title falls back to the application's title.
    EXPECT_EQ(titolo, QStringLiteral("Tavolux Race"));
}

TEST(DialoghiQt, MsgBoxHasItsIconOneOkButtonAndTheApplicationTitle)
{
    // Each Icona value with the QMessageBox icon it must show.
    const std::pair<Icona, QMessageBox::Icon> icone[] = {
        {Icona::Avviso, QMessageBox::Warning},
        {Icona::Errore, QMessageBox::Critical},
        {Icona::Informazione, QMessageBox::Information},
        {Icona::Nessuna, QMessageBox::NoIcon},
    };
    for (const auto &[icona, attesa] : icone) {
        DialoghiQt dialoghi;
        QMessageBox::Icon vista{};
        QString titolo, testo;
        QStringList pulsanti;
        AlDialogo<QMessageBox>([&](QMessageBox *m) {
            vista = m->icon();
            titolo = m->windowTitle();
            testo = m->text();
            for (QAbstractButton *b : m->buttons())
                pulsanti << b->text();
            // Clicking the single OK button closes the box and lets MsgBox return.
            m->buttons().first()->click();
        });
        dialoghi.MsgBox(QStringLiteral("porta chiusa"), QString(), icona);
        EXPECT_EQ(vista, attesa);
        EXPECT_EQ(titolo, QStringLiteral("Tavolux Race"));
        EXPECT_EQ(testo, QStringLiteral("porta chiusa"));
        EXPECT_EQ(pulsanti, QStringList{QStringLiteral("OK")});
    }

    DialoghiQt dialoghi;
    QString titolo;
    AlDialogo<QMessageBox>([&](QMessageBox *m) {
        titolo = m->windowTitle();
        m->buttons().first()->click();
    });
    // A non-empty title is shown as given.
    dialoghi.MsgBox(QStringLiteral("x"), QStringLiteral("MSG all'operatore"), Icona::Errore);
    EXPECT_EQ(titolo, QStringLiteral("MSG all'operatore"));
}

}  // namespace
