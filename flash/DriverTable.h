#pragma once
// The process-wide ROM-part drivers: created with the first engine, freed
// with the last one. The engine that dispatches binds them all to itself
// first; an engine that ends unbinds them when they are still its own.

#include <cstdint>
#include <memory>

namespace flash {

class COsDepend;
class CParallel;
class CQ9Serial;
class CPontilSerial;
class CKentoI2C;
class CGenI2C;
class CSiI1930;
class CGenSPI;
class CTX10SPI;

struct FlashDriverTable {
  FlashDriverTable();
  ~FlashDriverTable();
  FlashDriverTable(const FlashDriverTable&) = delete;
  FlashDriverTable& operator=(const FlashDriverTable&) = delete;

  void Create();
  void Free();
  // Binds every driver to engine; nothing to do when they already are.
  void Bind(COsDepend* engine) {
    if (bound != engine) BindAll(engine);
  }
  // Leaves the drivers bound to nothing when engine is the one they work for.
  void Unbind(const COsDepend* engine);

  std::unique_ptr<CParallel> parallel;
  std::unique_ptr<CQ9Serial> q9serial;
  std::unique_ptr<CPontilSerial> pontil;
  std::unique_ptr<CKentoI2C> kento;
  std::unique_ptr<CGenI2C> geni2c;
  std::unique_ptr<CSiI1930> sii1930;
  std::unique_ptr<CGenSPI> genspi;
  std::unique_ptr<CTX10SPI> tx10spi;
  uint32_t constructions = 0;

 private:
  void BindAll(COsDepend* engine);

  COsDepend* bound = nullptr;  // the engine the drivers work for
};

// The one driver table of the process.
FlashDriverTable& Drivers();

}  // namespace flash
