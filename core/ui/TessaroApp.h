// Program entry: start-up, message loop, shut-down.
#pragma once

int RunTessaro(int argc, char** argv);
