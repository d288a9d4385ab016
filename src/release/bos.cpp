// Keeps the library non-empty while its backends are being written.
