// The send-side tests: no port of theirs reaches a real device.
#include "ambiente.h"

int main(int argc, char **argv)
{
    return EseguiTest(argc, argv, Applicazione::Core, true);
}
