// The unit whose build makes the test programs' precompiled headers.
