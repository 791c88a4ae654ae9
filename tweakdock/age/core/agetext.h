// Texts the AGE code keeps: always copies in this module's own memory.
#pragma once

class Stream;

char* ageCopyText(const char* text);
// Reads a string from the connection into this module's memory.
char* ageReadText(Stream& stream);
