/* A type is followed by a semicolon, with no name between. */
int;
