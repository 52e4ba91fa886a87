/* Here main takes one int parameter and has an empty body. */
void main(int argc) { }
