// credcodec: turns a password into its stored form and back.
//   credcodec encode          reads one password from standard input (the line end is not part
//                             of it) and prints its stored form
//   credcodec decode STORED   prints the clear text of a stored form
// The password is read from standard input so that it never stands on a command line.
#include <iostream>
#include <string>

#include "codec/CredentialCodec.h"

int main(int argc, char** argv) {
    const std::string usage = "usage: credcodec encode < password-file | credcodec decode STORED";
    if (argc == 2 && std::string(argv[1]) == "encode") {
        std::string line;
        std::getline(std::cin, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        try {
            std::cout << codec::Encode(line) << '\n';
        } catch (const codec::EncodeError& e) {
            std::cerr << "credcodec: " << e.what() << '\n';
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "decode") {
        std::cout << codec::Decode(argv[2]) << '\n';
        return 0;
    }
    std::cerr << usage << '\n';
    return 2;
}
