/* A host of the pixadj module: builds the example station's 80-byte settings
 * record, calls StartAdj and prints the result code (1: no error).
 *
 *   cc host.c $(pkg-config --cflags --libs pixadj) -o host
 *   ./host [MODE]        0 compensation 1 (default), 1 compensation 2
 *
 * STD.DAT must be in the working directory. The installed module binds the
 * real camera's driver; PIXADJ_DRIVER_DIR=$(pkg-config --variable=driverdir
 * pixadj)/sim binds the simulated camera instead. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <pixadj/StartAdj.h>

int main(int argc, char** argv)
{
    AdjustmentParams params;
    memset(&params, 0, sizeof params);
    params.machineNumber = 1;
    params.blackThresholdPercent = 25.0;
    params.blackCheckPercent = 12.5;
    params.detectMaxCount = 2000;
    params.grLevelMax = 2500;
    params.grLevelMin = 1500;
    params.blackExposureCount = 2;
    params.blackCheckEnable = 1;
    params.blackShutter = 8000;
    params.whiteAdjustLevel = 200;
    params.whiteCheckLevel = 200;
    params.darkLevelLimit = 20;
    params.whiteExposureCount = 2;
    params.whiteCheckEnable = 1;
    params.whiteShutter = 1000000;

    int32_t mode = argc > 1 ? (int32_t)atoi(argv[1]) : 0;
    int32_t result = StartAdj(&params, mode, 1, NULL);
    printf("StartAdj: %d\n", (int)result);
    return result == 1 ? 0 : 1;
}
