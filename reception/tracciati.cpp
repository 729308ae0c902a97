/*
 * Builds, once, a lookup from message id (0..255) to the layout of its received frame, and
 * supplies the words for error-reply codes. The layouts are written as a compact table of rows,
 * each listing the ids that share one layout. CostruisciTabella turns the rows into Tracciato
 * objects and fills a 256-slot array of pointers into them. TracciatoDi builds the table on its
 * first call and afterwards only indexes it.
 */
#include "tracciati.h"

#include <array>
#include <initializer_list>

namespace {

// One-letter aliases keep the rows of the table short; each stands for one Conversione.
constexpr auto B = Conversione::Byte;
constexpr auto N = Conversione::Numero;
constexpr auto T = Conversione::Testo;
constexpr auto E = Conversione::TestoErrore;

// One row of the table: the ids that share a layout, then the layout.
struct Riga {
    std::initializer_list<int> ids;
    int lunghezza;
    std::initializer_list<Campo> campi;
    // Row defaults: a row shows Decod and CR/LF and uses "CS=Ko " as the checksum verdict unless
    // it says otherwise, as id 20's row does for all three.
    bool mostraDecod = true;
    bool mostraCrLf = true;
    const char *esitoNegativo = "CS=Ko ";
};

// The label is read as UTF-8, so labels with accented letters such as "Umidità=(" keep them.
Campo C(const char *etichetta, int pos, int larghezza, Conversione conv)
{
    return {QString::fromUtf8(etichetta), pos, larghezza, conv};
}

struct Tabella {
    std::vector<Tracciato> tracciati;
    // Slots of ids that no row lists stay null from the value-initialization.
    std::array<const Tracciato *, 256> perId{};  // points into tracciati
};

Tabella CostruisciTabella()
{
    // In the error reply the empty-label field reads byte 5 again, so the code printed after
    // "Errore=(" is followed by its text; the row for 135 and the ids after it shares one
    // Tracciato among sixteen ids.
    const Riga righe[] = {
        // Passing records.
        {{20}, 32,
         {C("AA=(", 4, 1, B), C("MM=(", 5, 1, B), C("GG=(", 6, 1, B), C("HH=(", 7, 1, B),
          C("MM=(", 8, 1, B), C("SS=(", 9, 1, B), C("Time=(", 18, 4, N), C("Prg=(", 10, 4, N),
          C("TXT=(", 14, 4, N), C("Rind=(", 22, 2, N), C("Bat=(", 24, 1, B)},
         false, false, "         CS=  KO "},
        {{21}, 27,
         {C("AA=(", 4, 1, B), C("MM=(", 5, 1, B), C("GG=(", 6, 1, B), C("Ora=(", 7, 1, B),
          C("Min=(", 8, 1, B), C("Sec=(", 9, 1, B), C("Progr=(", 10, 4, N), C("Dist=(", 14, 1, B),
          C("Umidità=(", 15, 1, B), C("Segno=(", 16, 1, B), C("Temp=(", 17, 1, B),
          C("Bat=(", 18, 1, B), C("Segno=(", 19, 1, B), C("Temp int=(", 20, 1, B),
          C("Seg ant=(", 21, 1, B)}},
        {{23}, 13, {C("TXT=(", 4, 4, N)}},
        {{30}, 32,
         {C("AA=(", 4, 1, B), C("MM=(", 5, 1, B), C("GG=(", 6, 1, B), C("Ora=(", 7, 1, B),
          C("Minuti=(", 8, 1, B), C("Secondi=(", 9, 1, B), C("Progr=(", 10, 4, N),
          C("TXT=(", 14, 4, N), C("tempo=(", 18, 4, N), C("Rind=(", 22, 2, N),
          C("Bat=(", 24, 1, B), C("Vel=(", 25, 2, N)}},

        // Replies: command number + 128.  The version text of 129 runs from
        // byte 4 for L - 10 bytes, whatever the length of the frame.
        {{129}, 0, {C("Dati=(", 4, -10, T)}},
        {{130}, 17, {C("Byte totali(", 4, 4, N), C("Byte liberi(", 8, 4, N)}},
        {{131}, 10, {C("eseguito=(", 4, 1, B)}},
        {{132}, 10, {C("Eseguito=(", 4, 1, B)}},
        {{133}, 20,
         {C("Anno=(", 4, 1, B), C("Mese=(", 5, 1, B), C("Giorno=(", 6, 1, B),
          C("Settimana=(", 7, 1, B), C("Ora=(", 8, 1, B), C("Minuti=(", 9, 1, B),
          C("Secondi=(", 10, 1, B), C("Timer(", 11, 4, N)}},
        {{134}, 9, {}},
        {{135, 136, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 178, 179, 181, 227}, 10,
         {C("Stato=(", 4, 1, B)}},
        {{137}, 19, {C("Num(", 4, 2, N), C("Progr da(", 6, 4, N), C("Progr  a(", 10, 4, N)}},
        {{182}, 11, {C("SwitchSensibilità=(", 4, 1, B), C("LivelloSensibilità=(", 5, 1, B)}},

        // Error reply.
        {{255}, 12,
         {C("MSG orig=(", 4, 1, B), C("Errore=(", 5, 1, B), C("", 5, 1, E),
          C("Parametro=(", 6, 1, B)}},
    };

    Tabella tabella;
    // Reserving the full count means emplace_back never reallocates, so the pointers stored into
    // perId stay valid.
    tabella.tracciati.reserve(std::size(righe));
    for (const Riga &riga : righe) {
        const Tracciato &t = tabella.tracciati.emplace_back(
            Tracciato{riga.lunghezza, riga.campi, riga.mostraDecod, riga.mostraCrLf,
                      QString::fromUtf8(riga.esitoNegativo)});
        // Every id in the rows must lie in 0..255, the size of perId; an id listed in two rows
        // would keep the later row.
        for (const int id : riga.ids)
            tabella.perId[static_cast<std::size_t>(id)] = &t;
    }
    return tabella;
}

}  // namespace

const Tracciato *TracciatoDi(int id)
{
    // Built on the first call and kept for the program's life, so the returned pointers stay
    // valid; C++ makes this initialization thread-safe.
    static const Tabella tabella = CostruisciTabella();
    // The range check keeps the index inside the 256 slots: TracciatoDi(300) gives nullptr, and
    // TracciatoDi(22) also gives nullptr because no row lists 22.
    if (id < 0 || id > 255)
        return nullptr;
    return tabella.perId[static_cast<std::size_t>(id)];
}

QString TestoErrore(int codice)
{
    // Codes 1 to 5 have a text, each starting with two spaces; any other code, 0 included, gives
    // an empty string.
    switch (codice) {
    case 1: return QStringLiteral("  CheckSum errato");
    case 2: return QStringLiteral("  id mess. sconosciuto");
    case 3: return QStringLiteral("  LL messaggio errata");
    case 4: return QStringLiteral("  parametro obb mancante");
    case 5: return QStringLiteral("  valore param fuori range");
    default: return {};
    }
}
