// Test program of the windows.
#include "ambiente.h"

int main(int argc, char **argv)
{
    return EseguiTest(argc, argv, Applicazione::Finestre, false);
}
