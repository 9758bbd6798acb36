// Plugs, connections and sample blocks.
//
// A UPlug is the DSP side of one pin: it binds a variable of its module (a
// sample block, a number, a text, a MIDI endpoint), lists its connectors and
// carries the plug-state protocol: an output tells every connected module
// whether its signal runs (ST_RUN), changed once at a sample (ST_STATIC) or
// stays still (ST_STOP). InterfaceObject describes one plug as a module class
// lists it; USampBlock is the buffer behind an audio output. Audio inputs do
// not copy: their variable refers to the source's USampBlock.
//
// Creating and connecting plugs happens on the thread that builds the graph;
// TransmitState and everything it triggers runs on the audio thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ug_base;
class UPlug;
struct connector;

enum state_type : int32_t { ST_STOP = 0, ST_STATIC = 1, ST_RUN = 2 };
const char* GetStatString(int state);

// Plug data types (the same numbers on the document side and for add-ons).
enum : int32_t {
  DT_LIST = 0,
  DT_TEXT = 1,
  DT_MIDI = 2,
  DT_DOUBLE = 3,
  DT_BOOL = 4,
  DT_AUDIO = 5,
  DT_FLOAT = 6,
  DT_HOSTED_PARAM = 7,
  DT_INT = 8,
};

enum : int32_t { DR_IN = 0, DR_OUT = 1, DR_CONTAINER_IO = 2, DR_PARAMETER = 3 };

// Flags of a plug description (the pin flags of the document side).
enum : int32_t {
  IO_PLAIN = 0x1,
  IO_SPARE = 0x8,
  IO_NO_DSP_PLUG = 0x40,
  IO_MULTI_INPUT = 0x80,
  IO_HIDE_WHEN_UNWIRED = 0x100,
  IO_NO_POLYPHONY = 0x200,
  IO_GUI_ONLY = 0x400,
  IO_PATCH_TO_DSP = 0x8000,
  IO_DSP_TO_PATCH = 0x10000,
};

// Flags of a UPlug.
enum : uint32_t {
  PF_POLYPHONY_RELEVANT = 0x2,
  PF_POLYPHONIC = 0x4,
  PF_MULTI_INPUT = 0x10,
  PF_VALUE_CHANGED = 0x20,
  PF_OWNS_VARIABLE = 0x40,
  PF_PATCH_PARAM = 0x80,
};

struct InterfaceObject {
  float** samplePtr = nullptr;  // module member receiving the first sample's address
  int32_t direction = DR_IN;
  std::string helpText;
  std::string name;
  std::string defaultText;
  std::string metaData;  // enum list, "range a,b" or four numbers
  int32_t flags = 0;
  int32_t datatype = DT_AUDIO;
  void* variable = nullptr;

  InterfaceObject() = default;
  // An audio plug bound to a sample-pointer member.
  static InterfaceObject Audio(float** samplePtr, int32_t direction, const char* name, const char* def,
                               int32_t flags = 0, const char* help = "");
  // A plug of any type bound to a variable (null: the plug owns storage).
  static InterfaceObject Var(void* variable, int32_t direction, int32_t datatype, const char* name,
                             const char* def = "", const char* meta = "", int32_t flags = 0, const char* help = "");

  int32_t GetDirection() const { return direction; }
  const std::string& GetName() const { return name; }
  const std::string& GetDefault() const { return defaultText; }
  const std::string& GetMetaData() const { return metaData; }
  const std::string& GetHelpText() const { return helpText; }
  void* GetVariable() const { return variable; }
  bool IsPolyphonyRelevant() const { return (flags & IO_NO_POLYPHONY) == 0; }
  // Four numbers of the list text (split at blanks and commas), else the
  // defaults 100, 0, 10, 0.
  void GetRangeValues(double& a, double& b, double& c, double& d) const;
};

// The sample buffer of an audio output: block size + 8 floats, 16-byte
// aligned, cleared at construction. Index i is the sample at the engine
// block's start clock + i.
class USampBlock {
public:
  explicit USampBlock(int blockSize);
  ~USampBlock();
  USampBlock(const USampBlock&) = delete;
  USampBlock& operator=(const USampBlock&) = delete;

  float* GetBlock() { return m_data; }
  const float* GetBlock() const { return m_data; }
  int GetSize() const { return m_size; }
  float Get(int i) const { return m_data[i]; }
  void Set(int i, float v) { m_data[i] = v; }
  void SetRange(int start, int count, float v);
  void Fill(float v) { SetRange(0, m_blockSize, v); }
  void Clear() { Fill(0.0f); }
  void Add(const USampBlock& other);

private:
  float* m_data = nullptr;
  int m_blockSize = 0;
  int m_size = 0;
};

// Per-input states of a multi-input plug (the summing modules' "In").
class BaseInputArray {
public:
  virtual void* GetSource(int input) = 0;
  virtual void RemoveInput(connector* c) = 0;
  virtual void AddInput(UPlug* source) = 0;
  virtual ~BaseInputArray() = default;
  // Every input fed by the connector's source takes the state.
  void SetState(connector* c, state_type s);
  int Count() const { return static_cast<int>(m_states.size()); }
  state_type GetState(int i) const { return m_states[i]; }

protected:
  std::vector<state_type> m_states;
};

struct connector {
  connector(UPlug* from, UPlug* to);  // listed on both plugs
  ~connector();                       // taken off both plugs
  UPlug* source;
  UPlug* destination;
};

class UPlug {
public:
  // Room made in every text variable when its plug is set up: texts up to
  // this length are copied on the audio thread without a heap call.
  static constexpr size_t kTextCapacity = 1024;

  UPlug(ug_base* owner, const InterfaceObject& desc);
  UPlug(ug_base* owner, int32_t direction, int32_t datatype);
  UPlug(ug_base* owner, const UPlug& copyOf);  // direction, type and flags of another plug
  virtual ~UPlug();
  UPlug(const UPlug&) = delete;
  UPlug& operator=(const UPlug&) = delete;

  // Gives the plug storage of its data type when its module gave none.
  void CreateVariable();

  USampBlock* GetSampleBlock() const;
  float* GetSamplePtr() const;
  float GetCurrentValue() const;
  bool IsConnected() const { return !connections.empty(); }
  bool IsActive() const;
  int GetIndex() const;
  bool IsInput() const { return Direction == DR_IN || Direction == DR_PARAMETER; }

  void TransmitState(uint32_t time, state_type s);
  void WakeDestinations();
  void RemoveConnection(connector* c);
  void DisconnectAll();
  void SetValueFromText(const std::string& text);
  void SetDefaultText(const std::string& text);
  UPlug* EndOfProxyChain();

  // Typed access to the variable.
  int16_t& ListValue() const { return *static_cast<int16_t*>(io_variable); }
  float& FloatValue() const { return *static_cast<float*>(io_variable); }
  bool& BoolValue() const { return *static_cast<bool*>(io_variable); }
  int32_t& IntValue() const { return *static_cast<int32_t*>(io_variable); }
  double& DoubleValue() const { return *static_cast<double*>(io_variable); }
  std::string& TextValue() const { return *static_cast<std::string*>(io_variable); }
  BaseInputArray* InputArray() const { return static_cast<BaseInputArray*>(io_variable); }
  // The in-place slot of an audio input holds the source's block.
  USampBlock*& BlockRef() const { return *static_cast<USampBlock**>(io_variable); }

  ug_base* UG;
  void* io_variable = nullptr;
  float** m_sample_ptr = nullptr;
  int32_t Direction;
  int32_t DataType;
  UPlug* io_plug = nullptr;  // partner across a container boundary
  uint32_t flags = 0;
  UPlug* proxy = nullptr;
  std::vector<connector*> connections;
  void* owned_storage = nullptr;
  union {
    int16_t s;
    int32_t i;
    float f;
    bool b;
    USampBlock* blk;
  } inplace{};
  state_type m_state = ST_STOP;
  int64_t m_last_static_time = -1;

private:
  void FreeOwnedStorage();
};

// Sends the plug's variable (when both have one) across a new connection.
void CopyValueAcross(UPlug* from, UPlug* to);
