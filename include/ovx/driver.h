/* The driver entry-point ABI shared by the module and every driver library.
 *
 * One entry point, OvDriverEntry(command, block, driverRef), takes a command
 * number and the address of that command's parameter block and returns a
 * driver status: 0 is success, anything else failure. On a 32-bit build the
 * blocks match the driver's tables byte for byte; on 64-bit the address
 * fields are pointer-wide. */
#ifndef OVX_DRIVER_H
#define OVX_DRIVER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CMD_OPEN_DRIVER = 1,
    CMD_ENUM_DEVICES = 2,
    CMD_DEVICE_INFO = 3,
    CMD_OPEN_DEVICE = 4,
    CMD_TRANSACTION = 5,
    CMD_CLOSE_DEVICE = 6,
    CMD_CLOSE_DRIVER = 7,
};

enum {
    DATA_NONE = 0,
    DATA_IN = 1,  /* camera to host */
    DATA_OUT = 2, /* host to camera */
};

#define OVX_DRIVER_TAG "1200"
#define OVX_ENUM_SELECTOR 0x3000u
#define OVX_MAX_DEVICES 64u
#define OVX_DEVICE_INFO_SIZE 256u
#define OVX_BLOCK_SIZE 28u

/* The calling convention of OvDriverEntry and of the event callback. A
 * Windows driver DLL exports WINAPI functions (stdcall: the callee removes
 * the arguments), which the Windows build expects unless it is configured
 * with PIXADJ_DRIVER_CALL=cdecl; elsewhere the C convention. */
#if defined(_WIN32) && defined(OVX_DRIVER_STDCALL)
#define OVX_DRIVER_CALL __stdcall
#else
#define OVX_DRIVER_CALL
#endif

/* The callback handed over by CMD_OPEN_DEVICE. A driver may call it from a
 * thread of its own. */
typedef void(OVX_DRIVER_CALL* OvxEventCallback)(uint32_t value1, uint32_t value2);

/* value1 of the event that ends a pending transaction; value2 carries the
 * transaction's driver status. Every other value1 is a camera event. */
#define OVX_EVENT_TRANSACTION_DONE 0xFFFF0000u

/* Status values of our own drivers; the module treats every non-zero one alike. */
enum {
    OVX_OK = 0,
    OVX_ERROR_BAD_COMMAND = 1,
    OVX_ERROR_BAD_BLOCK = 2,
    OVX_ERROR_NO_DEVICE = 3,
    OVX_ERROR_BAD_SESSION = 4,
    OVX_ERROR_IO = 5,
    OVX_ERROR_TIMEOUT = 6,
    OVX_ERROR_ACCESS = 7,   /* the user may not open the device: no udev rule grants it */
    OVX_ERROR_INTERNAL = 8, /* the driver failed inside (it ran out of memory); it stays usable */
    OVX_ERROR_INJECTED = 0x100,
};

typedef struct OvxOpenDriverBlock { /* command 1, 20 bytes */
    char tag[4];                    /* "1200", no terminator */
    uint32_t reserved[3];           /* not set by the module */
    uint32_t driverRef;             /* 0 on entry, the driver reference on return */
} OvxOpenDriverBlock;

typedef struct OvxEnumDevicesBlock { /* command 2, 12 bytes on 32-bit */
    uint32_t selector;               /* 0x3000 */
    uint32_t count;                  /* capacity on entry (0 or 64), number of devices on return */
    uint32_t* devices;               /* array of device identifiers, or null */
} OvxEnumDevicesBlock;

typedef struct OvxDeviceInfoBlock { /* command 3, 16 bytes on 32-bit */
    uint32_t deviceId;
    uint32_t first;    /* 0 on the first call */
    uint32_t reserved; /* not set by the module */
    uint8_t* info;     /* 256-byte device information, or null */
} OvxDeviceInfoBlock;

typedef struct OvxOpenDeviceBlock { /* command 4, 20 bytes on 32-bit */
    uint32_t deviceId;
    uint32_t sessionHandle; /* 0 on entry, the session handle on return */
    uint32_t reserved0;
    OvxEventCallback callback;
    uint32_t reserved1;
} OvxOpenDeviceBlock;

typedef struct OperationBlock { /* 28 bytes */
    uint16_t operationCode;
    uint16_t reserved;
    uint32_t parameterCount; /* 0 to 5 */
    uint32_t parameters[5];
} OperationBlock;

typedef struct ResponseBlock { /* 28 bytes; the module reads only responseCode */
    uint16_t responseCode;
    uint16_t reserved;
    uint32_t parameterCount;
    uint32_t parameters[5];
} ResponseBlock;

typedef struct TransactionBlock { /* command 5, 44 bytes on 32-bit */
    uint32_t sessionHandle;
    uint32_t direction; /* DATA_NONE, DATA_IN, DATA_OUT */
    uint32_t reserved0;
    uint32_t pending; /* non-zero on return: the transaction ends later */
    uint32_t reserved1;
    uint32_t operationSize; /* 28 */
    OperationBlock* operation;
    uint32_t dataLength;
    void* data;
    uint32_t responseSize;   /* 28 */
    ResponseBlock* response; /* zero-filled by the caller */
} TransactionBlock;

typedef struct OvxCloseDeviceBlock { /* command 6, 20 bytes */
    uint32_t reserved0;
    uint32_t sessionHandle;
    uint32_t reserved[3];
} OvxCloseDeviceBlock;

typedef struct OvxCloseDriverBlock { /* command 7, 20 bytes */
    uint32_t reserved[5];
} OvxCloseDriverBlock;

/* The device information block filled by command 3. The module reads only
 * the maker's name; our drivers also fill the model and serial texts. */
typedef struct DeviceInformationBlock {
    char makerName[5]; /* ASCII, no terminator */
    char reserved[11];
    char model[64];  /* NUL-terminated */
    char serial[32]; /* NUL-terminated */
    uint8_t unused[144];
} DeviceInformationBlock;

typedef uint32_t(OVX_DRIVER_CALL* OvDriverEntryFunction)(uint32_t command, void* block, uint32_t driverRef);

/* Every driver library exports this under its plain name (a Windows DLL
 * through its .def file, a shared object through its symbol visibility). */
#if defined(_WIN32)
#define OVX_DRIVER_EXPORT
#else
#define OVX_DRIVER_EXPORT __attribute__((visibility("default")))
#endif
uint32_t OVX_DRIVER_CALL OvDriverEntry(uint32_t command, void* block, uint32_t driverRef);

#ifdef __cplusplus
#define OVX_STATIC_ASSERT static_assert
#else
#define OVX_STATIC_ASSERT _Static_assert
#endif

OVX_STATIC_ASSERT(sizeof(OvxOpenDriverBlock) == 20, "command 1 block");
OVX_STATIC_ASSERT(sizeof(OperationBlock) == 28, "operation block");
OVX_STATIC_ASSERT(sizeof(ResponseBlock) == 28, "response block");
OVX_STATIC_ASSERT(sizeof(OvxCloseDeviceBlock) == 20, "command 6 block");
OVX_STATIC_ASSERT(sizeof(OvxCloseDriverBlock) == 20, "command 7 block");
OVX_STATIC_ASSERT(sizeof(DeviceInformationBlock) == OVX_DEVICE_INFO_SIZE, "device information");
OVX_STATIC_ASSERT(offsetof(OvxOpenDriverBlock, driverRef) == 16, "driver reference field");
OVX_STATIC_ASSERT(offsetof(OperationBlock, parameterCount) == 4, "parameter count field");
OVX_STATIC_ASSERT(offsetof(OperationBlock, parameters) == 8, "parameters field");
OVX_STATIC_ASSERT(offsetof(OvxCloseDeviceBlock, sessionHandle) == 4, "command 6 session field");
OVX_STATIC_ASSERT(offsetof(TransactionBlock, pending) == 12, "pending field");
OVX_STATIC_ASSERT(offsetof(TransactionBlock, operation) == 24, "operation field");
#if UINTPTR_MAX == 0xFFFFFFFFu
OVX_STATIC_ASSERT(sizeof(OvxEnumDevicesBlock) == 12, "command 2 block");
OVX_STATIC_ASSERT(sizeof(OvxDeviceInfoBlock) == 16, "command 3 block");
OVX_STATIC_ASSERT(sizeof(OvxOpenDeviceBlock) == 20, "command 4 block");
OVX_STATIC_ASSERT(offsetof(OvxEnumDevicesBlock, devices) == 8, "command 2 array field");
OVX_STATIC_ASSERT(offsetof(OvxDeviceInfoBlock, info) == 12, "command 3 information field");
OVX_STATIC_ASSERT(offsetof(OvxOpenDeviceBlock, callback) == 12, "command 4 callback field");
OVX_STATIC_ASSERT(sizeof(TransactionBlock) == 44, "command 5 block");
OVX_STATIC_ASSERT(offsetof(TransactionBlock, dataLength) == 28, "data length field");
OVX_STATIC_ASSERT(offsetof(TransactionBlock, data) == 32, "data field");
OVX_STATIC_ASSERT(offsetof(TransactionBlock, responseSize) == 36, "response size field");
OVX_STATIC_ASSERT(offsetof(TransactionBlock, response) == 40, "response field");
#endif

#ifdef __cplusplus
}
#endif

#endif
