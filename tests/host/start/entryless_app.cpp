// A library that loads but has no entry for the program.
extern "C" int vantoro_not_the_entry() {
    return 0;
}
