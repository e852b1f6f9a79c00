#ifndef ZORVPROTOVERSION_H
#define ZORVPROTOVERSION_H

// Backend protocol version and the token that goes with it. Client and
// server must hold both alike: a change of the wire protocol bumps the
// version and picks a new 8-character token.
#define ZORV_PROTO_VERSION "77"
#define ZORV_PROTO_TOKEN   "ZvWr4n7q"

#endif // ZORVPROTOVERSION_H
