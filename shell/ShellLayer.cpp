// Placeholder translation unit until the shell's first sources land.
