// End-to-end test program: the windows against the decoder emulator.
#include "ambiente.h"

int main(int argc, char **argv)
{
    return EseguiTest(argc, argv, Applicazione::Finestre, false);
}
