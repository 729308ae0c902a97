// The serial-port tests: no port of theirs reaches a real device.
#include "ambiente.h"

// The permission check as a child process of its test, which names the
// device in the environment; -1 when this is no such child.
int ControllaPermessoDaFiglio(int argc, char **argv);

int main(int argc, char **argv)
{
    const int figlio = ControllaPermessoDaFiglio(argc, argv);
    if (figlio >= 0)
        return figlio;
    return EseguiTest(argc, argv, Applicazione::Core, true);
}
