#include <cstdio>

#include "app/join.h"

int RunJoinWindow(JoinSession*)
{
    std::printf("vornic: no window yet\n");
    return 1;
}
