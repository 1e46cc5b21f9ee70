// TESK's entry: start-up, the prompt loop and shutdown.
#pragma once

int TeskMain(int argc, char** argv);
