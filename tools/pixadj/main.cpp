#include "Commands.h"

int main(int argc, char** argv)
{
    return pixadj::tool::pixadjCommand(argc, argv);
}
