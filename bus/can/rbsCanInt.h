/*
 * rbsCanInt.h: the CRC-8 steps behind the end-to-end functions, for the files of bus/can/.
 */
#ifndef KS_BUS_CAN_RBSCANINT_H
#define KS_BUS_CAN_RBSCANINT_H

#include <cstdint>

/* crc = table[crc XOR byte] over n bytes, with the SAE J1850 (0x1D) or the CRC8H2F (0x2F)
 * polynomial. */
uint8_t rbsCrc8J1850(uint8_t crc, const unsigned char* p, int n);
uint8_t rbsCrc8H2F(uint8_t crc, const unsigned char* p, int n);

#endif
