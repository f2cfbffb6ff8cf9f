/*
 * Logs one line at info level and exits with 0.
 */
#include "logger.h"

int main()
{
    Logger::getLogger("zelk").info("Zelk 3.0.0");
    return 0;
}
