/* Copies the argument count received by a void main into a local. */
void main(int argc, char **argv)
{
    int n;
    n = argc;
}
