#include "engine/core/application.hpp"
int main() { return 0; }
