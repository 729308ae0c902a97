// decoder-emulator as a program: started as a child process, talked to over
// its pseudo-terminal with frames built by the codec.

#include "emulatore_prova.h"

TEST(Emulatore, OgniComandoHaLaSuaRisposta)
{
    // With --rate 0 the test expects only replies, though Risposta would skip any passing records
    // anyway; the cases run in order on this one emulator, so each command's effect is still there
    // for the next.
    Emulatore e({QStringLiteral("--rate"), QStringLiteral("0")});
    ASSERT_TRUE(e.Pronto());
    struct Caso {
        int comando;
        QByteArray dati;
        // The status check below runs only when this is 0 or more, since only the 10-byte status
        // replies carry a status in byte 4.
        int stato;  // status byte of a 10-byte reply, -1 for the other layouts
    };
    // Command 53 appears twice, once with a switch and a level and once with the single switch
    // byte 0, so both accepted data lengths are exercised.
    const Caso casi[] = {
        {1, {}, -1},
        {2, {}, -1},
        {3, Byte({10, 4, 25, 0, 15, 30, 12}), 1},
        {4, Byte({0x05, 0xDC, 0, 200, 0, 200}), 1},
        {5, {}, -1},
        {7, {}, 1},
        {8, {}, 1},
        {9, {}, -1},
        {10, Byte({0, 0, 0, 1, 0, 1, 0}), 0},  // nothing stored to resend
        {11, {}, 1},
        {12, {}, 1},
        {13, Byte({3}), 1},
        {14, Byte({0, 250}), 1},
        {15, Byte({2, 88}), 1},
        {16, Byte({0}), 1},
        {17, {}, 1},
        {18, Byte({0, 0, 0, 100, 0, 1}), 1},
        {19, Byte({0, 1}), 1},
        {50, {}, 1},
        {51, Byte({99}), 1},
        {53, Byte({1, 3}), 1},
        {53, Byte({0}), 1},
        {54, {}, -1},
        {98, Byte({0, 0, 5, 220}), 1},
        {99, Byte({50}), 1},
    };
    for (const Caso &c : casi) {
        SCOPED_TRACE(c.comando);
        e.Invia(c.comando, 1, c.dati);
        const QByteArray r = e.Risposta();
        // A reply's id is the command plus 128, e.g. command 3 gives 131 and command 99 gives 227;
        // ControllaFrame also checks the frame's exact length for that id, which is 10 for any
        // status reply.
        ControllaFrame(r, c.comando + 128);
        if (c.stato >= 0)
            EXPECT_EQ(U8(r[3]), c.stato);
    }
}

TEST(Emulatore, ContenutoDelleRisposte)
{
    Emulatore e({QStringLiteral("--rate"), QStringLiteral("0")});
    ASSERT_TRUE(e.Pronto());

    e.Invia(1, 1);
    // With the 8-byte text "EMU 1.21" the frame is 18 bytes long, so mid(3, 18 - 10) picks exactly
    // those 8 bytes.
    const QByteArray versione = e.Risposta();
    ControllaFrame(versione, 129);
    // The console shows bytes 4 to L-7: the whole version text, not the last byte.
    EXPECT_EQ(versione.mid(3, versione.size() - 10), QByteArray("EMU 1.21"));

    e.Invia(2, 1);
    const QByteArray memoria = e.Risposta();
    ControllaFrame(memoria, 130);
    // Numero counts positions from 1, so (4, 4) reads f[3] to f[6] and (8, 4) reads the next four
    // bytes.
    EXPECT_EQ(Numero(memoria, 4, 4), 1048576u);
    EXPECT_EQ(Numero(memoria, 8, 4), 1048576u);

    // Data for 53 is a switch byte then a level; 54 must give back the same pair, switch 0 in byte
    // 4 and level 4 in byte 5.
    e.Invia(53, 1, Byte({0, 4}));
    ControllaFrame(e.Risposta(), 181);
    e.Invia(54, 1);
    const QByteArray sensibilita = e.Risposta();
    ControllaFrame(sensibilita, 182);
    EXPECT_EQ(U8(sensibilita[3]), 0);
    EXPECT_EQ(U8(sensibilita[4]), 4);

    // 52 answers on an id the console has no layout for, then sends a manual passing.
    e.Invia(52, 1);
    // Frame is used rather than Risposta because Risposta would skip the passing record 20 that
    // follows; 180 has no layout of its own and takes the default length of 10.
    ControllaFrame(e.Frame(), 180);
    const QByteArray manuale = e.Frame();
    ControllaFrame(manuale, 20);
    EXPECT_EQ(Numero(manuale, 14, 4), 0u);  // no transponder
    EXPECT_EQ(Numero(manuale, 10, 4), 1u);  // stored as the first passing
}

TEST(Emulatore, ImpostaIdERispondeSoloAlNuovo)
{
    // The emulator starts as decoder 5, so the request to decoder 4 must get no reply at all.
    Emulatore e({QStringLiteral("--id"), QStringLiteral("5"), QStringLiteral("--rate"), QStringLiteral("0")});
    ASSERT_TRUE(e.Pronto());
    e.Invia(1, 4);
    EXPECT_TRUE(e.Silenzio(300));

    // Command 6 with data 7 moves the emulator to id 7.
    e.Invia(6, 5, Byte({7}));
    ControllaFrame(e.Risposta(), 134, 7);  // the reply carries the new id

    e.Invia(1, 5);
    // The old id 5 is no longer answered.
    EXPECT_TRUE(e.Silenzio(300));
    QByteArray checksumErrato = Richiesta(1, 5);
    // In a 9-byte request with no data the checksum fills bytes 3 to 6, so this breaks it; no
    // error 255 comes back, because the id is not the emulator's own.
    checksumErrato[6] = 9;
    e.Scrivi(checksumErrato);  // another decoder's frame is not judged at all
    EXPECT_TRUE(e.Silenzio(300));

    e.Invia(1, 7);
    ControllaFrame(e.Risposta(), 129, 7);
    EXPECT_EQ(e.Ferma(), 0);  // a line "quit" on standard input
}

TEST(Emulatore, OrologioImpostatoERiletto)
{
    Emulatore e({QStringLiteral("--rate"), QStringLiteral("0")});
    ASSERT_TRUE(e.Pronto());
    // Sunday 2010-04-25 13:10:12: hour and minute put 13 10 inside the request.
    const QByteArray data = Byte({10, 4, 25, 0, 13, 10, 12});
    // This guards the test's point: the first CR LF in the request must come before the frame's
    // closing one, or the case below would test nothing special.
    ASSERT_NE(Richiesta(3, 1, data).indexOf("\r\n"), Richiesta(3, 1, data).size() - 2);
    e.Invia(3, 1, data);
    const QByteArray fatto = e.Risposta();
    ControllaFrame(fatto, 131);
    EXPECT_EQ(U8(fatto[3]), 1);

    e.Invia(7, 1);
    ControllaFrame(e.Risposta(), 135);
    e.Invia(5, 1);
    const QByteArray letto = e.Risposta();
    ControllaFrame(letto, 133);
    // The reply's bytes 4 to 9 must match year, month, day, weekday, hour and minute as set;
    // seconds, in byte 10, may have moved from 12 to 13 in the meantime.
    EXPECT_EQ(letto.mid(3, 6), data.left(6));
    EXPECT_LE(U8(letto[9]), 13);
    EXPECT_GE(U8(letto[9]), 12);
    EXPECT_LT(Numero(letto, 11, 4), 1000u);  // timer just reset
}

TEST(Emulatore, PassaggiMemorizzatiInterrogatiERimandati)
{
    // Four passing types with equal weights, and a fixed seed so the run is repeatable.
    Emulatore e({QStringLiteral("--rate"), QStringLiteral("40"), QStringLiteral("--mix"),
                 QStringLiteral("20:1,21:1,23:1,30:1"), QStringLiteral("--seed"), QStringLiteral("3")});
    ASSERT_TRUE(e.Pronto());
    // 16 with flag 1 starts the passings with storage, as the memory report read below shows.
    e.Invia(16, 1, Byte({1}));
    ControllaFrame(e.Risposta(), 144);

    QList<QByteArray> passaggi;
    QSet<int> tipi;
    // At least 12 records, and then more until all four types have been seen, giving up at 100.
    while (passaggi.size() < 12 || (tipi.size() < 4 && passaggi.size() < 100)) {
        const QByteArray f = e.Frame();
        ASSERT_FALSE(f.isEmpty());
        passaggi.append(f);
        tipi.insert(U8(f[1]));
    }
    e.Invia(17, 1);
    // Passings that arrive before the 145 reply are collected into the same list.
    ControllaFrame(e.Risposta(&passaggi), 145);
    // After 17 no more passings may arrive.
    EXPECT_TRUE(e.Silenzio(300));

    // Records 20, 21 and 30 share one sequence; record 23 carries no
    // number, takes none and is not stored.
    QList<QByteArray> numerati;
    for (const QByteArray &f : std::as_const(passaggi)) {
        ControllaFrame(f, U8(f[1]));
        // Numbered records must run 1, 2, 3… with no gaps, whatever the 23 records in between.
        if (const auto prg = Progressivo(f)) {
            numerati.append(f);
            EXPECT_EQ(*prg, static_cast<quint32>(numerati.size()));
        }
    }
    EXPECT_EQ(tipi, (QSet<int>{20, 21, 23, 30}));
    const int n = static_cast<int>(numerati.size());

    e.Invia(9, 1);
    const QByteArray memoria = e.Risposta();
    ControllaFrame(memoria, 137);
    // The 137 report holds the stored count in bytes 4–5, the first number in 6–9 and the last in
    // 10–13: with n numbered records that is n, 1 and n.
    EXPECT_EQ(Numero(memoria, 4, 2), static_cast<quint32>(n));
    EXPECT_EQ(Numero(memoria, 6, 4), 1u);
    EXPECT_EQ(Numero(memoria, 10, 4), static_cast<quint32>(n));

    // Resent as 30 and as 20: a passing first sent with that id comes back byte for byte.
    for (const int tipo : {30, 20}) {
        SCOPED_TRACE(tipo);
        // Data is the first number (4 bytes, here 1), the count (2 bytes, here n) and the type
        // flag, where 1 asks for records as 30 and 0 as 20.
        e.Invia(10, 1, Byte({0, 0, 0, 1, 0, n, tipo == 30 ? 1 : 0}));
        const QByteArray stato = e.Risposta();
        ControllaFrame(stato, 138);
        EXPECT_EQ(U8(stato[3]), 1);
        for (int i = 0; i < n; ++i) {
            const QByteArray f = e.Frame();
            ControllaFrame(f, tipo);
            EXPECT_EQ(Numero(f, 10, 4), static_cast<quint32>(i + 1));
            // Only a record first sent with the same id must match byte for byte; the others
            // change id but keep their number.
            if (U8(numerati[i][1]) == tipo)
                EXPECT_EQ(f, numerati[i]);
        }
    }
    // Starting at 3 with a count of 2 resends records 3 and 4 only.
    e.Invia(10, 1, Byte({0, 0, 0, 3, 0, 2, 0}));
    ControllaFrame(e.Risposta(), 138);
    EXPECT_EQ(Numero(e.Frame(), 10, 4), 3u);
    EXPECT_EQ(Numero(e.Frame(), 10, 4), 4u);

    // After 8 the memory report holds zeros in all ten of its count and number bytes.
    e.Invia(8, 1);
    ControllaFrame(e.Risposta(), 136);
    e.Invia(9, 1);
    const QByteArray vuota = e.Risposta();
    ControllaFrame(vuota, 137);
    EXPECT_EQ(vuota.mid(3, 10), QByteArray(10, '\0'));
}

TEST(Emulatore, InvioAutomaticoSospesoMemorizzaSenzaInviare)
{
    Emulatore e({QStringLiteral("--rate"), QStringLiteral("50")});
    ASSERT_TRUE(e.Pronto());
    // 12 suspends sending, so at rate 50 (about 15 passings in 300 ms) the silence below holds
    // while passings are still stored.
    e.Invia(12, 1);
    ControllaFrame(e.Risposta(), 140);
    e.Invia(16, 1, Byte({1}));
    ControllaFrame(e.Risposta(), 144);
    EXPECT_TRUE(e.Silenzio(300));
    e.Invia(17, 1);
    ControllaFrame(e.Risposta(), 145);
    e.Invia(9, 1);
    const QByteArray memoria = e.Risposta();
    ControllaFrame(memoria, 137);
    const quint32 memorizzati = Numero(memoria, 4, 2);
    // At rate 50 at least 5 passings are expected to be stored by the time 17 stops them.
    EXPECT_GE(memorizzati, 5u);

    // Sending again, without storage: passings arrive, memory stays as it was.
    e.Invia(11, 1);
    ControllaFrame(e.Risposta(), 139);
    // Flag 0: passings are sent but not stored, and some may arrive before the 144 reply, hence
    // Risposta with the list.
    e.Invia(16, 1, Byte({0}));
    QList<QByteArray> passaggi;
    ControllaFrame(e.Risposta(&passaggi), 144);
    while (passaggi.size() < 3)
        passaggi.append(e.Frame());
    e.Invia(17, 1);
    ControllaFrame(e.Risposta(&passaggi), 145);
    for (const QByteArray &f : passaggi) {
        ControllaFrame(f, U8(f[1]));
        // Unstored records carry number 0; value_or covers id 23, which has no number.
        EXPECT_EQ(Progressivo(f).value_or(0), 0u);
    }
    e.Invia(9, 1);
    EXPECT_EQ(Numero(e.Risposta(), 4, 2), memorizzati);
}

TEST(Emulatore, ProduceISoloQuandoQualcunoAscolta)
{
    // Only id 20 is produced, so every record is 32 bytes long and the raw bytes can be cut at
    // multiples of 32.
    Emulatore e({QStringLiteral("--start-timing"), QStringLiteral("--rate"), QStringLiteral("50"),
                 QStringLiteral("--mix"), QStringLiteral("20:1")});
    ASSERT_TRUE(e.Pronto());
    quint32 ultimo = 0;
    for (int volta = 0; volta < 2; ++volta) {
        SCOPED_TRACE(volta);
        // Closed for 300 ms, 15 passing intervals: timing waits, nothing piles up.
        e.Chiudi();
        ::usleep(300 * 1000);
        e.Apri();
        // Whatever comes in 30 ms after reopening: at most four records, since nothing piled up
        // while the line was closed.
        const QByteArray arrivati = e.Grezzi(1000, 30);
        EXPECT_LE(arrivati.size(), 4 * 32);
        ASSERT_GE(arrivati.size(), 32);
        // The first record after reopening continues the numbering from the last one seen,
        // starting from 1 on the first round.
        EXPECT_EQ(Numero(arrivati, 10, 4), ultimo + 1);
        // Start of the last whole record: with 70 bytes, 70 / 32 = 2 and (2 - 1) * 32 = 32; the 6
        // bytes from offset 64 are put back as an incomplete record.
        const int ultimoIntero = (static_cast<int>(arrivati.size()) / 32 - 1) * 32;
        ultimo = Numero(arrivati.mid(ultimoIntero), 10, 4);
        e.Rimetti(arrivati.mid(ultimoIntero + 32));
    }
}

TEST(Emulatore, ErroriConIlLoroCodice)
{
    Emulatore e({QStringLiteral("--rate"), QStringLiteral("0")});
    ASSERT_TRUE(e.Pronto());
    const auto sbagliato = [](QByteArray f) {
        // Size - 3 is the last checksum byte, just before CR LF, so the frame stays well formed
        // but its sum is off by one.
        f[f.size() - 3] = static_cast<char>(f[f.size() - 3] + 1);
        return f;
    };
    struct Caso {
        const char *nome;
        QByteArray frame;
        // Error reply: byte 4 repeats the request's command, byte 5 is this code and byte 6 the
        // parameter.
        int codice;
        // For code 3 it is the data length received (2 or 3 here), for code 4 it is 1, and for
        // code 5 it is the position of the offending field, e.g. 3 for the type flag of command
        // 10.
        int parametro;
    };
    const Caso casi[] = {
        {"checksum", sbagliato(Richiesta(1, 1)), 1, 0},
        {"checksum, frame end uncertain", sbagliato(Richiesta(53, 1)), 1, 0},
        {"unknown command", Richiesta(42, 1), 2, 0},
        {"passing id as command", Richiesta(20, 1), 2, 0},
        {"data on a command without", Richiesta(1, 1, Byte({1, 2})), 3, 2},
        {"short data", Richiesta(4, 1, Byte({5, 220})), 3, 2},
        {"53 with three bytes", Richiesta(53, 1, Byte({1, 2, 3})), 3, 3},
        {"04 without data", Richiesta(4, 1), 4, 1},
        {"53 without data", Richiesta(53, 1), 4, 1},
        {"13 above 10", Richiesta(13, 1, Byte({11})), 5, 1},
        {"10 type 2", Richiesta(10, 1, Byte({0, 0, 0, 1, 0, 1, 2})), 5, 3},
        {"16 flag 2", Richiesta(16, 1, Byte({2})), 5, 1},
        {"53 switch 2", Richiesta(53, 1, Byte({2, 3})), 5, 1},
        {"53 level 6", Richiesta(53, 1, Byte({1, 6})), 5, 2},
        {"06 id 0", Richiesta(6, 1, Byte({0})), 5, 1},
        {"03 month 13", Richiesta(3, 1, Byte({10, 13, 1, 0, 0, 0, 0})), 5, 2},
        {"04 frequency 100", Richiesta(4, 1, Byte({0, 100, 0, 200, 0, 200})), 5, 1},
    };
    for (const Caso &c : casi) {
        SCOPED_TRACE(c.nome);
        e.Scrivi(c.frame);
        const QByteArray r = e.Risposta();
        ControllaFrame(r, 255);
        ASSERT_EQ(r.size(), 12);
        EXPECT_EQ(U8(r[3]), U8(c.frame[1]));
        EXPECT_EQ(U8(r[4]), c.codice);
        EXPECT_EQ(U8(r[5]), c.parametro);
    }
}

TEST(Emulatore, RiceveFrameSporchiDivisiOConCrLfDentro)
{
    Emulatore e({QStringLiteral("--rate"), QStringLiteral("0")});
    ASSERT_TRUE(e.Pronto());

    e.Scrivi(Byte({0xFF, 0x13, 0x7F}) + Richiesta(1, 1));
    ControllaFrame(e.Risposta(), 129);
    // The 00 04 7F prefix reads like the head of a command 4 request, yet the reply must be 130,
    // so the emulator drops it and finds the 2 request behind it.
    e.Scrivi(Byte({0x00, 0x04, 0x7F}) + Richiesta(2, 1));  // noise holding a start byte
    ControllaFrame(e.Risposta(), 130);

    const QByteArray diviso = Richiesta(5, 1);
    e.Scrivi(diviso.left(4));
    // With only the first 4 bytes received, nothing may be answered.
    EXPECT_TRUE(e.Silenzio(150));
    e.Scrivi(diviso.mid(4));
    ControllaFrame(e.Risposta(), 133);

    // Two requests in one write are answered in order.
    e.Scrivi(Richiesta(7, 1) + Richiesta(9, 1));
    ControllaFrame(e.Risposta(), 135);
    ControllaFrame(e.Risposta(), 137);

    // Frequency 3338 is 0D 0A: the request holds a CR LF ahead of its end.
    const QByteArray beep = Richiesta(4, 1, Byte({0x0D, 0x0A, 0, 200, 0, 200}));
    e.Scrivi(beep);
    const QByteArray r = e.Risposta();
    ControllaFrame(r, 132);
    // Status 1 shows the emulator took the whole request instead of cutting it at the first CR LF.
    EXPECT_EQ(U8(r[3]), 1);
}

namespace {

// Counts that Analizza takes from a raw stream; a record with a bad checksum still counts as a
// frame.
struct Flusso {
    int frame = 0;
    int checksumErrati = 0;
    int conCrLfDentro = 0;
    int byteDiRumore = 0;
    int fine = 0;  // end of the last whole frame
};

// Splits a stream of passing records from decoder 1 into frames, counting
// the bytes between them as noise; the tail after the last whole frame is
// left out.
Flusso Analizza(const QByteArray &s)
{
    Flusso esito;
    int i = 0, rumore = 0;
    while (i < s.size()) {
        // A frame may start only at a 0 byte followed by a passing id and decoder id 1; anywhere
        // else L is 0.
        const int L = i + 2 < s.size() && s[i] == 0 && s[i + 2] == 1 && Passaggio(s.mid(i, 2))
                          ? LunghezzaLayout(U8(s[i + 1]))
                          : 0;
        // The frame is taken only if CR LF sits at its expected end, e.g. bytes i+30 and i+31 for
        // a 32-byte id 20; otherwise one byte counts as noise and the scan moves on by one.
        if (L > 0 && i + L <= s.size() && s.mid(i + L - 2, 2) == "\r\n") {
            const QByteArray f = s.mid(i, L);
            ++esito.frame;
            esito.checksumErrati += ChecksumGiusto(f) ? 0 : 1;
            // A CR LF found before the last two bytes marks a frame that holds one inside.
            esito.conCrLfDentro += f.indexOf("\r\n") < L - 2 ? 1 : 0;
            // Noise is added only when a frame follows it, so bytes after the last frame are never
            // counted.
            esito.byteDiRumore += rumore;
            rumore = 0;
            i += L;
            esito.fine = i;
        } else {
            ++rumore;
            ++i;
        }
    }
    return esito;
}

}  // namespace

TEST(Emulatore, GuastiRipetibiliConLoStessoSeme)
{
    const auto flusso = [](const QString &seme) {
        // Each call starts a fresh emulator with a virtual clock from a fixed start and faults at
        // the given rates, and stops it on return; the test relies on the bytes being repeatable
        // for a seed.
        Emulatore e({QStringLiteral("--start-timing"), QStringLiteral("--virtual-clock"), QStringLiteral("--clock"),
                     QStringLiteral("2024-05-13T10:00:00"), QStringLiteral("--rate"), QStringLiteral("400"),
                     QStringLiteral("--seed"), seme, QStringLiteral("--noise"), QStringLiteral("0.2"),
                     QStringLiteral("--split"), QStringLiteral("0.05"), QStringLiteral("--crlf-inside"),
                     QStringLiteral("0.2"), QStringLiteral("--bad-checksum"), QStringLiteral("0.2"),
                     QStringLiteral("--burst"), QStringLiteral("0.05")});
        EXPECT_TRUE(e.Pronto());
        return e.Pronto() ? e.Grezzi(5000) : QByteArray();
    };
    const QByteArray primo = flusso(QStringLiteral("11"));
    ASSERT_EQ(primo.size(), 5000);
    EXPECT_EQ(flusso(QStringLiteral("11")), primo);
    EXPECT_NE(flusso(QStringLiteral("12")), primo);

    const Flusso f = Analizza(primo);
    // The bounds check that each fault actually appears while bad checksums stay under half of the
    // frames.
    EXPECT_GT(f.frame, 100);
    EXPECT_GT(f.checksumErrati, 0);
    EXPECT_LT(f.checksumErrati, f.frame / 2);
    EXPECT_GT(f.conCrLfDentro, 0);
    EXPECT_GT(f.byteDiRumore, 0);
}

TEST(Emulatore, LaConsoleDecodificaOgniRecordDiUnFlussoConGuasti)
{
    Emulatore e({QStringLiteral("--start-timing"), QStringLiteral("--rate"), QStringLiteral("400"),
                 QStringLiteral("--seed"), QStringLiteral("5"), QStringLiteral("--crlf-inside"), QStringLiteral("0.3"),
                 QStringLiteral("--split"), QStringLiteral("0.05"), QStringLiteral("--bad-checksum"),
                 QStringLiteral("0.2"), QStringLiteral("--burst"), QStringLiteral("0.1")});
    // No --noise here, so the stream must be frames only, which the assert on byteDiRumore checks.
    ASSERT_TRUE(e.Pronto());
    const QByteArray flusso = e.Grezzi(3000);
    ASSERT_EQ(flusso.size(), 3000);
    const Flusso atteso = Analizza(flusso);
    const int fineUltimoIntero = atteso.fine;
    ASSERT_EQ(atteso.byteDiRumore, 0);
    ASSERT_GT(atteso.conCrLfDentro, 0);

    Ricezione stato;
    int decodificati = 0, giusti = 0;
    // The console gets 64-byte chunks up to the last whole frame, then empty ones while its buffer
    // still holds bytes, since a frame with CR LF inside is decoded one piece per tick.
    for (int da = 0; da < fineUltimoIntero || !stato.BufferRx.isEmpty(); da += 64) {
        const EsitoRicezione esito =
            PassoRicezione(stato, da < fineUltimoIntero ? flusso.mid(da, std::min(64, fineUltimoIntero - da)) : QByteArray(), kIstante);
        decodificati += esito.decodificato ? 1 : 0;
        giusti += esito.rigaDecodificata.contains(QStringLiteral("CS=Ok ")) ? 1 : 0;
    }
    // Every frame Analizza found must be decoded once, and exactly the good-checksum ones must
    // show CS=Ok.
    EXPECT_EQ(decodificati, atteso.frame);
    EXPECT_EQ(giusti, atteso.frame - atteso.checksumErrati);
    EXPECT_TRUE(stato.MsgRx.isEmpty());
}

TEST(Emulatore, DispositivoCollegamentoLogEArresto)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const QString slave = QString::fromLocal8Bit(ptsname(master));
    // Non-blocking, since Attendi polls and then reads from this descriptor.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    QTemporaryDir dir;
    const QString collegamento = dir.filePath(QStringLiteral("decoder"));

    // Passing the master makes the Emulatore skip Apri and read and write through it directly.
    Emulatore e({QStringLiteral("--device"), slave, QStringLiteral("--baud"), QStringLiteral("9600"),
                 QStringLiteral("--link"), collegamento, QStringLiteral("--rate"), QStringLiteral("0")},
                master);
    EXPECT_EQ(e.Percorso(), slave);
    // --link must make a symbolic link to the device it was given.
    EXPECT_EQ(QFileInfo(collegamento).symLinkTarget(), slave);

    e.Invia(1, 1);
    ControllaFrame(e.Risposta(), 129);

    e.Processo().terminate();  // SIGTERM
    ASSERT_TRUE(e.Processo().waitForFinished(3000));
    EXPECT_EQ(e.Processo().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(e.Processo().exitCode(), 0);
    // On SIGTERM the emulator exits with code 0 and removes its link.
    EXPECT_FALSE(QFileInfo(collegamento).isSymLink());

    QFile log(e.FileLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString testo = QString::fromUtf8(log.readAll());
    // The request's checksum shows as 00 00 00 02, the sum of 00 01 01.
    EXPECT_TRUE(testo.contains(QStringLiteral(" RX 00 01 01 00 00 00 02 0D 0A | 01 Versione firmware\n")));
    // 81 is hex for 129, the version reply.
    EXPECT_TRUE(testo.contains(QStringLiteral(" TX 00 81 01 45 4D 55")));
}

TEST(Emulatore, BuchiERipetizioniDeiProgressiviComeDiceIlLog)
{
    const auto flusso = [](Emulatore &e) {
        EXPECT_TRUE(e.Pronto());
        return e.Pronto() ? e.Grezzi(32 * 150) : QByteArray();
    };
    const QStringList argomenti{QStringLiteral("--start-timing"), QStringLiteral("--virtual-clock"),
                                QStringLiteral("--rate"), QStringLiteral("400"), QStringLiteral("--mix"),
                                QStringLiteral("20:1"), QStringLiteral("--seed"), QStringLiteral("3"),
                                QStringLiteral("--gaps"), QStringLiteral("0.2")};
    Emulatore e(argomenti);
    const QByteArray byte = flusso(e);
    // No noise option, so the records lie back to back, 32 bytes each, and a record's number
    // starts at offset 32 * i + 9.
    ASSERT_EQ(byte.size(), 32 * 150);
    Emulatore ancora(argomenti);
    // A second run with the same arguments must give the same 150 records.
    EXPECT_EQ(flusso(ancora), byte);

    // Each record's number, as the log's marks say it should be.
    QFile file(e.FileLog());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    // One log line for each passing record sent, in order, with the number it carried and any gap
    // or repeat mark.
    static const QRegularExpression passaggio(QStringLiteral(" TX [0-9A-F ]+ \\| passing 20 prg=(\\d+) .*$"),
                                              QRegularExpression::MultilineOption);
    static const QRegularExpression buco(QStringLiteral("\\[gap (\\d+)(?:-(\\d+))?\\]"));
    auto riga = passaggio.globalMatch(log);
    quint32 precedente = 0;
    int buchi = 0, ripetuti = 0;
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE(i);
        const quint32 prg = static_cast<quint32>(ByteInNumero(byte.mid(32 * i + 9, 4)));
        ASSERT_TRUE(riga.hasNext());
        const QRegularExpressionMatch m = riga.next();
        EXPECT_EQ(m.captured(1).toUInt(), prg);
        const QRegularExpressionMatch b = buco.match(m.captured(0));
        if (m.captured(0).contains(QStringLiteral("[repeat]"))) {
            ++ripetuti;
            EXPECT_EQ(prg, precedente);
        } else if (b.hasMatch()) {
            ++buchi;
            const quint32 fino = b.captured(2).isEmpty() ? b.captured(1).toUInt() : b.captured(2).toUInt();
            EXPECT_EQ(b.captured(1).toUInt(), precedente + 1);
            EXPECT_LE(fino - precedente, 3u);
            // E.g. previous 7 and mark "[gap 8-9]": up to 3 numbers are skipped and the record
            // carries 10.
            EXPECT_EQ(prg, fino + 1);
        } else {
            EXPECT_EQ(prg, precedente + 1);
        }
        precedente = prg;
    }
    EXPECT_GT(buchi, 3);
    EXPECT_GT(ripetuti, 3);
}
