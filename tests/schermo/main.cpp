// Test program of the windows on a screen of 1024 x 768.
#include "ambiente.h"

int main(int argc, char **argv)
{
    return EseguiTest(argc, argv, Applicazione::Finestre, true, QSize(1024, 768));
}
