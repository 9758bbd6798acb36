// A GS drum map: the bank, program and tone map that every drum part playing
// it shares. The synth drum map derives from it and adds the note routing.
#pragma once

#include <cstdint>

class MMidModuleGs;

class MMidMapGs
{
  public:
    MMidMapGs(int port, int map, MMidModuleGs* module) : m_port(port), m_map(map), m_module(module) {}
    virtual ~MMidMapGs() = default;

    MMidMapGs(const MMidMapGs&) = delete;
    MMidMapGs& operator=(const MMidMapGs&) = delete;

    // Program, bank MSB and LSB 0, tone map-0 number 2.
    virtual int initialize()
    {
        m_program = 0;
        m_bankSelM = 0;
        m_bankSelL = 0;
        m_toneMap0 = 2;
        return 0;
    }
    virtual int programChangeSet(uint8_t v)
    {
        m_program = v;
        return 0;
    }
    void bankSelMSet(uint8_t v) { m_bankSelM = v; }
    void bankSelLSet(uint8_t v) { m_bankSelL = v; }
    void toneMap0NumberSet(uint8_t v) { m_toneMap0 = v; }

    int portGet() const { return m_port; }
    int mapGet() const { return m_map; }
    MMidModuleGs* moduleGet() const { return m_module; }
    uint8_t programGet() const { return m_program; }
    uint8_t bankSelMGet() const { return m_bankSelM; }
    uint8_t bankSelLGet() const { return m_bankSelL; }
    uint8_t toneMap0NumberGet() const { return m_toneMap0; }

  protected:
    int m_port;
    int m_map;
    MMidModuleGs* m_module;
    uint8_t m_program = 0;
    uint8_t m_bankSelM = 0;
    uint8_t m_bankSelL = 0;
    uint8_t m_toneMap0 = 2;
};
