// QuarnDefragS: the automatic defragmentation service.

#include "service_program.h"

int main(int argc, char** argv) { return ServiceProgramMain(argc, argv); }
