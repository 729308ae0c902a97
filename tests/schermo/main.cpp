// Test program of the windows on a screen of 1024 x 768.
#include "ambiente.h"
#include "schermo_piccolo.h"

int main(int argc, char **argv)
{
    return EseguiTest(argc, argv, Applicazione::Finestre, true, kSchermoPiccolo);
}
