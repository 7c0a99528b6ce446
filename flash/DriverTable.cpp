/*
 * Keeps one function-local driver table for the process. Create replaces every driver and Free
 * destroys them in the reverse order, and both leave the table bound to no engine, so the next
 * Bind always reaches BindAll.
 */
#include "flash/DriverTable.h"

#include "flash/drivers/CGenI2C.h"
#include "flash/drivers/CGenSPI.h"
#include "flash/drivers/CKentoI2C.h"
#include "flash/drivers/CParallel.h"
#include "flash/drivers/CPontilSerial.h"
#include "flash/drivers/CQ9Serial.h"
#include "flash/drivers/CSiI1930.h"
#include "flash/drivers/CTX10SPI.h"

namespace flash {

FlashDriverTable& Drivers() {
  static FlashDriverTable table;
  return table;
}

FlashDriverTable::FlashDriverTable() = default;
FlashDriverTable::~FlashDriverTable() = default;

void FlashDriverTable::Create() {
  parallel = std::make_unique<CParallel>();
  q9serial = std::make_unique<CQ9Serial>();
  pontil = std::make_unique<CPontilSerial>();
  kento = std::make_unique<CKentoI2C>();
  geni2c = std::make_unique<CGenI2C>();
  // CSiI1930 holds a pointer to the I2C driver, so geni2c is created before it and freed after it.
  sii1930 = std::make_unique<CSiI1930>(geni2c.get());
  genspi = std::make_unique<CGenSPI>();
  tx10spi = std::make_unique<CTX10SPI>();
  bound = nullptr;
}

void FlashDriverTable::Free() {
  tx10spi.reset();
  genspi.reset();
  sii1930.reset();
  geni2c.reset();
  kento.reset();
  pontil.reset();
  q9serial.reset();
  parallel.reset();
  bound = nullptr;
}

void FlashDriverTable::Unbind(const COsDepend* engine) {
  if (bound == engine) BindAll(nullptr);
}

void FlashDriverTable::BindAll(COsDepend* engine) {
  bound = engine;
  // A table that was never created, or has been freed, only records the engine. Checking parallel
  // alone works because Create and Free set or clear all eight drivers together.
  if (!parallel) return;
  parallel->Bind(engine);
  q9serial->Bind(engine);
  pontil->Bind(engine);
  kento->Bind(engine);
  geni2c->Bind(engine);
  sii1930->Bind(engine);
  genspi->Bind(engine);
  tx10spi->Bind(engine);
}

}  // namespace flash
