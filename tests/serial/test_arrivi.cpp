// The record of when the received bytes arrived: a byte is found by how many
// bytes were handed out after it, whatever the reads and the hand-outs were
// cut into; reads no longer kept, and bytes not yet handed out, are unknown.
#include "arrivi.h"

#include <gtest/gtest.h>

TEST(RegistroArrivi, OgniByteHaLIstanteDellaSuaLettura)
{
    RegistroArrivi r;
    EXPECT_EQ(r.Istante(0), -1);  // nothing handed out yet
    r.Letti(10, 1000);  // a reply
    r.Letti(0, 1500);   // an empty read counts for nothing
    r.Letti(30, 2000);  // a passing after it
    r.Letti(5, 3000);   // read, not yet handed out
    EXPECT_EQ(r.Istante(0), -1);
    r.Consegnati(25);   // one Input() took 25 bytes
    r.Consegnati(15);   // and another the next 15
    EXPECT_EQ(r.Istante(0), 2000);
    EXPECT_EQ(r.Istante(29), 2000);
    EXPECT_EQ(r.Istante(30), 1000);  // the reply's last byte
    EXPECT_EQ(r.Istante(39), 1000);
    EXPECT_EQ(r.Istante(40), -1);
    EXPECT_EQ(r.Istante(-1), -1);
    r.Consegnati(100);  // never more than was read
    EXPECT_EQ(r.Istante(0), 3000);
    r.Azzera();
    EXPECT_EQ(r.Istante(0), -1);
}

TEST(RegistroArrivi, SoloLeLettureRecenti)
{
    RegistroArrivi r;
    const qint64 letture = qint64(RegistroArrivi::kLetture) + 10;
    for (qint64 i = 1; i <= letture; ++i)
        r.Letti(2, i * 100);
    r.Consegnati(2 * letture);
    EXPECT_EQ(r.Istante(0), letture * 100);
    // The oldest read kept is the 11th, bytes 21 and 22 of 2 * letture.
    const qint64 primoTenuto = 2 * letture - 21;
    EXPECT_EQ(r.Istante(primoTenuto - 1), 11 * 100);
    EXPECT_EQ(r.Istante(primoTenuto), 11 * 100);
    EXPECT_EQ(r.Istante(primoTenuto + 1), -1);  // the reads before it are gone
}
