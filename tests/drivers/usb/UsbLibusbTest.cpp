// The USB driver library itself, through the real libusb calls, against a
// camera that umockdev emulates at the usbfs level: sysfs descriptors for the
// enumeration, and the URBs of every transfer handed to the tests' own PTP
// camera emulation.
//
// umockdev works by preloading its library, so each test runs itself again
// in a child process with it preloaded and checks the child's result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#ifdef PIXADJ_HAVE_UMOCKDEV
#include <deque>
#include <linux/usbdevice_fs.h>
#include <mutex>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>

#include "camera/DeviceDirectory.h"
#include "ovx/driver.h"
#include "ovx/ptp.h"
#include "platform/LibraryLoader.h"
#include "support/CaseName.h"
#include "support/WithCase.h"
#include "support/usb/ClassRequestText.h"
#include "support/usb/EmulatedPtpDevice.h"
#include "support/usb/HeardEvents.h"
#include "support/usb/PtpDataset.h"
#include "usb/ByteOrder.h"
#endif

// POSIX leaves this declaration to the program, and both spawning helpers below walk it to hand
// their child a changed copy of the environment.
extern char** environ;

namespace {

// Names the environment variable that runUnderUmockdev() sets to 1 for the child; inChild() looks
// only at whether it exists.
constexpr const char* CHILD_MARK = "PIXADJ_UMOCKDEV_CHILD";

// Splits every umockdev test into two roles: the parent only spawns and waits, the child does the
// real work. Without this check the child would spawn itself again without end.
bool inChild()
{
    return std::getenv(CHILD_MARK) != nullptr;
}

// Runs the current test again in a child with umockdev preloaded; its exit
// status is the test's result.
void runUnderUmockdev()
{
    // The test info is set only while a test is running, so this helper must be called from a test
    // body. The name includes the instantiation and case of a parameterised test, so the filter
    // picks exactly one case.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // umockdev comes first in the list, and a preload that was already set is kept behind it,
    // separated by a colon.
    std::string preload = "LD_PRELOAD=libumockdev-preload.so.0";
    if (const char* existing = std::getenv("LD_PRELOAD"); existing && *existing)
        preload += std::string(":") + existing;
    // AddressSanitizer refuses to start when another library is loaded ahead of its runtime, which
    // is what the preload causes, so that check is switched off. Options already set are appended
    // and stay in force.
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    if (const char* existing = std::getenv("ASAN_OPTIONS"); existing && *existing)
        asan += std::string(":") + existing;

    // The three changed variables go in first and the loop copies the rest. CHILD_MARK needs no
    // filtering, because only a process without it gets here.
    std::vector<std::string> environment = {preload, asan, std::string(CHILD_MARK) + "=1"};
    for (char** variable = environ; *variable; ++variable) {
        // The old values are already merged into the new entries, so they are dropped here;
        // otherwise the child would see two entries of one name. 11 and 13 are the lengths
        // including the equals sign, so a longer name with the same start is kept.
        if (std::strncmp(*variable, "LD_PRELOAD=", 11) != 0 && std::strncmp(*variable, "ASAN_OPTIONS=", 13) != 0)
            environment.emplace_back(*variable);
    }
    // These pointers refer into the strings of environment, which must not grow or change from
    // here until the spawn.
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    // The spawn call finds the end of the array by this null pointer.
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    // The link always leads to the running binary, so the child is the same build wherever it was
    // started from.
    char* argv[] = {self.data(), filter.data(), nullptr};

    pid_t child = 0;
    // ASSERT returns from the enclosing function, which must therefore return void; callers write
    // "return runUnderUmockdev()" so that their own body ends here as well.
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal, such as after a crash, has no exit status to read, so this must
    // be settled before WEXITSTATUS is used.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    // GoogleTest exits with 0 for a skipped test too, so a skip inside the child would count as a
    // pass here. Skips have to be decided in the parent.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the test failed under umockdev (its output is above)";
}

} // namespace

#ifndef PIXADJ_HAVE_UMOCKDEV

// Stands in for the whole suite when umockdev is absent at build time, so the report shows a skip
// with its reason instead of silently having no tests.
TEST(UsbLibusb, ThroughUmockdev)
{
    GTEST_SKIP() << "umockdev (libumockdev-dev) is not installed: the driver is tested against its own emulation only";
}

#else

namespace ovxusb {
namespace {

using test::EmulatedAnswer;
using test::EmulatedPtpDevice;
using test::HeardEvents;
using test::ReceivedOperation;

// Has to name the same node as DEVNAME, BUSNUM and DEVNUM in CAMERA_SYSFS, since SetUp() attaches
// the ioctl handler to this path.
constexpr const char* DEVICE_NODE = "/dev/bus/usb/001/002";
// Bus 1, port 2, interface 0.
constexpr uint32_t IDENTIFIER = 0x01020000;
// The bridge picks the camera's pipe by comparing with these three addresses, so they must equal
// the endpoint addresses in the descriptors of CAMERA_SYSFS.
constexpr uint8_t BULK_IN = test::BULK_IN_ENDPOINT;
constexpr uint8_t BULK_OUT = test::BULK_OUT_ENDPOINT;
constexpr uint8_t INTERRUPT_IN = test::INTERRUPT_ENDPOINT;
// Bits 6-5 of bmRequestType: standard 0, class 1.
constexpr uint8_t REQUEST_TYPE_MASK = 0x60;
// For example 0xA1 & 0x60 gives 0x20, a class request for the camera, while 0x80 & 0x60 gives 0, a
// standard request that the bridge answers itself.
constexpr uint8_t CLASS_REQUEST = 0x20;

// Device descriptor (per-interface class, strings 1 to 3), one configuration
// with a Still Image interface: bulk in 0x81 and out 0x02 of 512 bytes,
// interrupt in 0x83 of 8 bytes.
constexpr const char* CAMERA_SYSFS = "P: /devices/usb1/1-2\n"
                                     "N: bus/usb/001/002\n"
                                     "E: SUBSYSTEM=usb\n"
                                     "E: DEVTYPE=usb_device\n"
                                     "E: DRIVER=usb\n"
                                     "E: BUSNUM=001\n"
                                     "E: DEVNUM=002\n"
                                     "E: DEVNAME=/dev/bus/usb/001/002\n"
                                     "A: busnum=1\\n\n"
                                     "A: devnum=2\\n\n"
                                     "A: speed=480\\n\n"
                                     "A: bConfigurationValue=1\\n\n"
                                     "H: descriptors=120100020000004055F001000001010203010902270001010"
                                     "0C0010904000003060101000705810200020007050202000200070583030800"
                                     "09\n";

// Builds a USB string descriptor: total length, type 3, then each UTF-16 unit low byte first.
// "U77" gives 8, 3, 0x55, 0, 0x37, 0, 0x37, 0. The length is one byte, so a text may have at most
// 126 units.
std::vector<uint8_t> stringDescriptor(const std::u16string& text)
{
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(2 + 2 * text.size()), 3};
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

// Turns the camera's result into the negative errno that usbfs puts into a URB's status. A bulk
// timeout also passes through the default branch, but submit() keeps that URB waiting, and reap()
// or discard() replaces the status before libusb sees it.
int urbStatus(TransferStatus status)
{
    switch (status) {
    case TransferStatus::Ok:
        return 0;
    case TransferStatus::Stall:
        return -EPIPE;
    case TransferStatus::NoDevice:
        return -ENODEV;
    case TransferStatus::Overflow:
        return -EOVERFLOW;
    default:
        return -EPROTO;
    }
}

// usbfs as the kernel would offer it for the emulated camera: URBs complete
// when the camera has something for them, are reaped in order, and are given
// back as discarded when libusb cancels them (an interrupt read, or a
// transfer past its timeout).
class UsbfsBridge {
public:
    explicit UsbfsBridge(EmulatedPtpDevice& camera) : camera_(camera)
    {
        // The signal keeps a bare pointer to this object, so the bridge must stay at its address
        // for as long as ioctls can arrive.
        handler_ = umockdev_ioctl_base_new();
        g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&UsbfsBridge::onIoctl), this);
    }
    ~UsbfsBridge()
    {
        // A URB that was submitted but not reaped is still referenced by the list it sits in;
        // those references are given back here.
        for (UMockdevIoctlData* urb : completed_)
            umockdev_ioctl_data_unref(urb);
        for (UMockdevIoctlData* urb : flying_)
            umockdev_ioctl_data_unref(urb);
        g_object_unref(handler_);
    }

    // Lent to SetUp() for attaching to the device node; the bridge keeps its own reference and
    // drops it in the destructor.
    UMockdevIoctlBase* handler() { return handler_; }

    // Makes a 16-byte event container, a 12-byte header and one parameter, and queues it as the
    // packets the interrupt endpoint would send. Nothing is delivered here: reap() gives one
    // packet to one waiting interrupt read, so an event of 8 + 8 + 0 bytes uses up three reads.
    void queueEvent(uint16_t code, uint32_t parameter)
    {
        std::vector<uint8_t> event(16);
        ContainerHeader{16, static_cast<uint16_t>(ContainerType::Event), code, 0}.encode(event.data());
        writeLe32(event.data() + 12, parameter);
        // Tests call this from their own thread while reap() takes packets for the driver. Holding
        // the lock over all three insertions keeps the packets of one event together.
        std::lock_guard<std::mutex> lock(mutex_);
        // 8-byte packets; a multiple of the packet size ends with a zero-length one.
        events_.emplace_back(event.begin(), event.begin() + 8);
        events_.emplace_back(event.begin() + 8, event.end());
        events_.emplace_back();
    }

private:
    // GObject signals call a plain C function; the last argument is the pointer given when the
    // signal was connected and leads back to the object.
    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
    {
        return static_cast<UsbfsBridge*>(self)->handle(client);
    }

    // Answers one ioctl of the client. TRUE means it has been answered, so every path returning
    // TRUE must have completed the client exactly once; FALSE leaves the call to umockdev's own
    // handling.
    gboolean handle(UMockdevIoctlClient* client)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const gulong request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
        switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            // The ioctl argument is a pointer in the client's memory. Resolving it gives a local
            // copy, and changes to that copy go back to the client when the ioctl is completed, so
            // the value must be written before the complete call.
            UMockdevIoctlData* capabilities = umockdev_ioctl_data_resolve(argument, 0, sizeof(guint32), nullptr);
            *reinterpret_cast<guint32*>(capabilities->data) =
                USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
            umockdev_ioctl_data_unref(capabilities);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        // Claiming, releasing and detaching always succeed, since no other driver competes for the
        // emulated interface.
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_DISCONNECT_CLAIM:
        case USBDEVFS_IOCTL:
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        case USBDEVFS_GETDRIVER:
            // ENODATA is how usbfs says that no kernel driver is bound to the interface, so libusb
            // sees nothing to detach.
            umockdev_ioctl_client_complete(client, -1, ENODATA);
            return TRUE;
        case USBDEVFS_CLEAR_HALT: {
            // The argument points to the endpoint address. Anything other than the two bulk
            // addresses is taken as the interrupt pipe.
            UMockdevIoctlData* endpoint = umockdev_ioctl_data_resolve(argument, 0, sizeof(unsigned int), nullptr);
            unsigned int address = *reinterpret_cast<unsigned int*>(endpoint->data);
            umockdev_ioctl_data_unref(endpoint);
            TransferStatus cleared = camera_.clearHalt(address == BULK_IN    ? Pipe::BulkIn
                                                       : address == BULK_OUT ? Pipe::BulkOut
                                                                             : Pipe::InterruptIn);
            if (cleared == TransferStatus::NoDevice)
                umockdev_ioctl_client_complete(client, -1, ENODEV);
            else
                umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        // Submitting itself always succeeds. A stall or a missing device is reported later in the
        // status of the reaped URB.
        case USBDEVFS_SUBMITURB:
            submit(argument);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        // Both forms are answered without blocking: with nothing finished the client gets EAGAIN,
        // even from the form that would wait in a real kernel.
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            return reap(client, argument);
        case USBDEVFS_DISCARDURB:
            return discard(client, argument);
        default:
            return FALSE;
        }
    }

    // Takes over a URB and runs it against the camera straight away. The reference obtained by
    // resolving it passes to completed_ or flying_, and stays there until reap() hands the URB
    // back or the destructor drops it.
    void submit(UMockdevIoctlData* argument)
    {
        UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(argument, 0, sizeof(usbdevfs_urb), nullptr);
        auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
        // A zero-length transfer has no buffer to resolve, so bytes stays null. Otherwise the
        // URB's buffer field now leads to the local copy, which reap() relies on when it fills in
        // an event later.
        UMockdevIoctlData* buffer = urb->buffer_length > 0
                                        ? umockdev_ioctl_data_resolve(urbData, G_STRUCT_OFFSET(usbdevfs_urb, buffer),
                                                                      urb->buffer_length, nullptr)
                                        : nullptr;
        auto* bytes = buffer ? static_cast<uint8_t*>(buffer->data) : nullptr;
        const std::size_t length = static_cast<std::size_t>(urb->buffer_length);
        bool done = true;
        if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
            answerControl(*urb, bytes, length);
        } else if (urb->endpoint == INTERRUPT_IN) {
            // An interrupt read is not offered to the camera; it waits until reap() finds an event
            // packet for it, the device goes away or libusb cancels it.
            done = false;
        } else {
            // A bulk URB gets a single try. If the camera times out, the URB goes to flying_ and
            // is not tried again, so only a discard or an unplugging ends it.
            TransferResult result =
                urb->endpoint == BULK_OUT ? camera_.bulkOut(bytes, length, 1000) : camera_.bulkIn(bytes, length, 1000);
            urb->actual_length = static_cast<int>(result.transferred);
            urb->status = urbStatus(result.status);
            // Nothing to send yet: the URB waits until libusb gives up on it.
            done = result.status != TransferStatus::Timeout;
        }
        if (buffer)
            umockdev_ioctl_data_unref(buffer);
        if (done)
            completed_.push_back(urbData);
        else
            flying_.push_back(urbData);
    }

    // The buffer of a control URB begins with the 8-byte setup packet: type, request, value, index
    // and length, the last three little-endian. Data follows at offset 8, so the buffer must hold
    // at least 8 bytes.
    void answerControl(usbdevfs_urb& urb, uint8_t* bytes, std::size_t length)
    {
        const uint8_t requestType = bytes[0];
        const uint8_t request = bytes[1];
        const uint16_t value = readLe16(bytes + 2);
        const uint16_t wanted = readLe16(bytes + 6);
        // Class requests are the camera's own business and go to its emulation. Standard ones stay
        // in the bridge, so they do not reach camera_.control().
        if ((requestType & REQUEST_TYPE_MASK) == CLASS_REQUEST) {
            test::ControlSetup setup{requestType, request, value, readLe16(bytes + 4), wanted};
            TransferResult result = camera_.control(setup, bytes + 8);
            urb.status = urbStatus(result.status);
            urb.actual_length = static_cast<int>(result.transferred);
            return;
        }
        std::vector<uint8_t> reply;
        // Only the reading of string descriptors is answered: 0x80 is device to host, request 6 is
        // GET_DESCRIPTOR, and the high byte of value is the type. A value of 0x0302 asks for type
        // 3, index 2, and gets "PX-1 (USB)".
        if (requestType == 0x80 && request == 6 && value >> 8 == 3) {
            static const std::u16string texts[] = {u"", u"OVXIM USB", u"PX-1 (USB)", u"U77"};
            // The low byte is the string index. Index 0 asks for the list of languages, here only
            // 0x0409, which is why texts[0] is just a filler; an index of 4 or more leaves the
            // reply empty.
            const uint8_t index = static_cast<uint8_t>(value);
            if (index == 0)
                reply = {4, 3, 0x09, 0x04};
            else if (index < 4)
                reply = stringDescriptor(texts[index]);
        }
        // Whatever was not answered above ends as a stall, the way a device refuses a control
        // request it does not support.
        if (reply.empty()) {
            urb.status = -EPIPE;
            urb.actual_length = 0;
            return;
        }
        // The reply is cut to what the host asked for and to the room behind the setup packet. For
        // "U77", a request for 2 bytes gets 2 and one for 255 gets all 8. The reported length
        // leaves the setup packet out.
        std::size_t size = std::min({reply.size(), std::size_t{wanted}, length - 8});
        std::memcpy(bytes + 8, reply.data(), size);
        urb.status = 0;
        urb.actual_length = static_cast<int>(size);
    }

    // Gives libusb one finished URB per call. It first moves waiting URBs that can end now, by
    // unplugging or by an event, into completed_, and then hands out the oldest one there.
    gboolean reap(UMockdevIoctlClient* client, UMockdevIoctlData* argument)
    {
        // Unplugged: what waits ends as the kernel ends it, with no device.
        if (camera_.gone()) {
            // URBs that finished before the unplugging keep their place and result ahead of these.
            // As flying_ is empty afterwards, events still queued are not delivered to a camera
            // that is gone.
            for (UMockdevIoctlData* urbData : flying_) {
                reinterpret_cast<usbdevfs_urb*>(urbData->data)->status = -ENODEV;
                completed_.push_back(urbData);
            }
            flying_.clear();
        }
        // A waiting interrupt read takes the next event packet.
        auto interrupt = std::find_if(flying_.begin(), flying_.end(), [](UMockdevIoctlData* urbData) {
            return reinterpret_cast<usbdevfs_urb*>(urbData->data)->endpoint == INTERRUPT_IN;
        });
        // At most one packet is used per call, so each packet completes a separate URB.
        if (interrupt != flying_.end() && !events_.empty()) {
            auto* urb = reinterpret_cast<usbdevfs_urb*>((*interrupt)->data);
            std::vector<uint8_t> packet = std::move(events_.front());
            events_.pop_front();
            // An empty packet still completes the read, with length 0; only the copy is left out.
            const std::size_t size = std::min(packet.size(), static_cast<std::size_t>(urb->buffer_length));
            if (size > 0)
                std::memcpy(urb->buffer, packet.data(), size);
            urb->actual_length = static_cast<int>(size);
            urb->status = 0;
            // The URB must be put in completed_ before the erase, which makes the iterator
            // invalid.
            completed_.push_back(*interrupt);
            flying_.erase(interrupt);
        }
        if (completed_.empty()) {
            // Tells libusb that nothing is ready yet; it will ask again later.
            umockdev_ioctl_client_complete(client, -1, EAGAIN);
            return TRUE;
        }
        UMockdevIoctlData* urbData = completed_.front();
        completed_.pop_front();
        // The client passed the address of a pointer variable. The URB's address in the client's
        // memory is stored there, so libusb recognises the URB it submitted, and its status,
        // length and data go back with it.
        UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(argument, 0, sizeof(gpointer), nullptr);
        umockdev_ioctl_data_set_ptr(pointer, 0, urbData);
        umockdev_ioctl_data_unref(pointer);
        // Gives up the reference the queue held. This has to follow the storing of the pointer,
        // which still needs the URB.
        umockdev_ioctl_data_unref(urbData);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }

    // Cancels a waiting URB. The argument is the URB's address in the client's memory, so it is
    // compared with client_addr and not followed.
    gboolean discard(UMockdevIoctlClient* client, UMockdevIoctlData* argument)
    {
        const gulong address = reinterpret_cast<gulong>(*reinterpret_cast<void**>(argument->data));
        auto found = std::find_if(flying_.begin(), flying_.end(),
                                  [address](UMockdevIoctlData* urbData) { return urbData->client_addr == address; });
        // The URB is not waiting, usually because it has already finished and lies in completed_.
        // libusb takes EINVAL to mean that it is still to be reaped.
        if (found == flying_.end()) {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return TRUE;
        }
        // ENOENT is the status usbfs gives a cancelled URB. A cancelled URB still has to be reaped
        // before libusb can let go of it, so it moves to completed_ and is not dropped.
        reinterpret_cast<usbdevfs_urb*>((*found)->data)->status = -ENOENT;
        completed_.push_back(*found);
        flying_.erase(found);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }

    // Not owned: the camera must outlive the bridge, which the fixture ensures by declaring it
    // first.
    EmulatedPtpDevice& camera_;
    UMockdevIoctlBase* handler_ = nullptr;
    // Guards the three containers below, and is held for the whole of each ioctl.
    std::mutex mutex_;
    // Finished URBs, oldest first. Each entry in this list and in flying_ owns one reference, and
    // a URB is in only one of the two.
    std::deque<UMockdevIoctlData*> completed_;
    // URBs still waiting. They can leave from any position, as cancelling picks them by address.
    std::vector<UMockdevIoctlData*> flying_;
    // One entry per interrupt packet; an empty entry is a zero-length packet.
    std::deque<std::vector<uint8_t>> events_;
};

// The size of a RAW file, the object a station pulls from the camera for
// every exposure, and of a smaller one.
constexpr uint32_t RAW_BYTES = 15900000;
// The handle for which serve() sends RAW_BYTES; every other handle gets the object of
// OBJECT_BYTES.
constexpr uint32_t RAW_HANDLE = 2;
constexpr uint32_t OBJECT_BYTES = 1000000;

// Test pattern computed from the position alone. i * 7 repeats every 256 bytes, so a lost or
// swapped packet of 512 would not show; the second term shifts the pattern every 2048 bytes. Byte
// 0 is 0 and byte 2048 is 1, and the whole repeats only after 524288 bytes.
uint8_t objectByte(std::size_t i)
{
    return static_cast<uint8_t>(i * 7 + (i >> 11));
}

// Builds the object of a given size once and keeps it, so repeated reads do not pay for filling
// it. References stay valid when other sizes are added, because map entries do not move.
const std::vector<uint8_t>& objectOf(uint32_t size)
{
    static std::map<uint32_t, std::vector<uint8_t>> objects;
    std::vector<uint8_t>& object = objects[size];
    if (object.size() != size) {
        object.resize(size);
        for (std::size_t i = 0; i < size; ++i)
            object[i] = objectByte(i);
    }
    return object;
}

// Compares with the formula, so no second copy is needed. The length is not checked: callers size
// the buffer beforehand, and bytes that did not arrive show up where the pattern is not zero.
bool intact(const std::vector<uint8_t>& object)
{
    for (std::size_t i = 0; i < object.size(); ++i) {
        if (object[i] != objectByte(i))
            return false;
    }
    return true;
}

// The camera: DeviceInfo without a manufacturer (the USB descriptor names
// it), the picture just taken (1,000,000 bytes) and a RAW file, a memory
// write, DeviceReady busy.
void serve(EmulatedPtpDevice& camera)
{
    // A PTP command does not say whether a data phase follows, so the camera has to be told which
    // operation brings data from the host.
    camera.expectDataOut(VENDOR_OP_WRITE_RAM_CONFIG);
    camera.setHandler([](const ReceivedOperation& operation) {
        EmulatedAnswer answer;
        switch (operation.code) {
        case PTP_OP_GET_DEVICE_INFO:
            answer.sendsData = true;
            answer.data = test::deviceInfoDataset(u"", u"PX-1", u"1.0", u"A0012345");
            break;
        case PTP_OP_GET_OBJECT:
            answer.sendsData = true;
            // The first parameter is the object handle. at() throws if there is none, but
            // transact() declares three parameters.
            answer.data = objectOf(operation.parameters.at(0) == RAW_HANDLE ? RAW_BYTES : OBJECT_BYTES);
            break;
        case VENDOR_OP_DEVICE_READY:
            answer.responseCode = PTP_RC_DEVICE_BUSY;
            break;
        // Opening and closing the session and the memory write come here and get the default
        // answer, without data, which the tests see as PTP_RC_OK.
        default:
            break;
        }
        return answer;
    });
}

// The driver library's commands for one run: the driver opened, the camera
// found and its session opened; closed again when destroyed.
class DriverRun {
public:
    // Runs the commands in the order the library needs: the driver reference from the first goes
    // into all later ones. ASSERT cannot be used in a constructor, so the result of opening the
    // device is kept for the test to check through opened().
    explicit DriverRun(OvDriverEntryFunction entry) : entry_(entry)
    {
        OvxOpenDriverBlock open{};
        std::memcpy(open.tag, OVX_DRIVER_TAG, 4);
        EXPECT_EQ(entry_(CMD_OPEN_DRIVER, &open, 0), OVX_OK);
        ref_ = open.driverRef;
        uint32_t devices[OVX_MAX_DEVICES] = {};
        OvxEnumDevicesBlock enumeration{OVX_ENUM_SELECTOR, OVX_MAX_DEVICES, devices};
        EXPECT_EQ(entry_(CMD_ENUM_DEVICES, &enumeration, ref_), OVX_OK);
        EXPECT_EQ(enumeration.count, 1u);
        EXPECT_EQ(devices[0], IDENTIFIER);
        OvxOpenDeviceBlock device{IDENTIFIER, 0, 0, HeardEvents::hear, 0};
        opened_ = entry_(CMD_OPEN_DEVICE, &device, ref_);
        session_ = device.sessionHandle;
    }
    // Closing the device may fail, as when the camera was unplugged during the run, so its result
    // is ignored. Closing the driver must work even then.
    ~DriverRun()
    {
        OvxCloseDeviceBlock close{0, session_, {0, 0, 0}};
        (void)entry_(CMD_CLOSE_DEVICE, &close, ref_);
        OvxCloseDriverBlock closeDriver{};
        EXPECT_EQ(entry_(CMD_CLOSE_DRIVER, &closeDriver, ref_), OVX_OK);
    }
    // A copy would close the same session and driver a second time.
    DriverRun(const DriverRun&) = delete;
    DriverRun& operator=(const DriverRun&) = delete;

    uint32_t opened() const { return opened_; }

    // Runs one transaction and returns the driver's own result; the camera's verdict comes
    // separately in response. A busy camera thus gives OVX_OK with PTP_RC_DEVICE_BUSY. data is
    // sent or filled depending on direction, keeps its size, and is passed as null when empty.
    uint32_t transact(uint16_t code, uint32_t parameter, uint32_t direction, std::vector<uint8_t>& data,
                      ResponseBlock& response)
    {
        OperationBlock operation{};
        operation.operationCode = code;
        // All three parameters are declared, though only the first is set; the others are zero
        // from the initialisation above.
        operation.parameterCount = 3;
        operation.parameters[0] = parameter;
        // Cleared first, so that a failed transaction cannot leave the code of an earlier one
        // behind.
        response = ResponseBlock{};
        TransactionBlock block{session_,
                               direction,
                               0,
                               0,
                               0,
                               OVX_BLOCK_SIZE,
                               &operation,
                               static_cast<uint32_t>(data.size()),
                               data.empty() ? nullptr : data.data(),
                               OVX_BLOCK_SIZE,
                               &response};
        return entry_(CMD_TRANSACTION, &block, ref_);
    }

private:
    OvDriverEntryFunction entry_;
    uint32_t ref_ = 0;
    uint32_t session_ = 0;
    uint32_t opened_ = 0;
};

// Member order matters: the bridge refers to the camera and is destroyed before it. A DriverRun
// lives in the test body, so it has ended before TearDown() unloads the library it calls into.
class UsbLibusb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // In the parent nothing is set up: the testbed works only with umockdev preloaded, and the
        // parent just starts the child.
        if (!inChild())
            return;
        serve(camera);
        testbed = umockdev_testbed_new();
        ASSERT_TRUE(umockdev_testbed_attach_ioctl(testbed, DEVICE_NODE, bridge.handler(), nullptr));
        ASSERT_NE(umockdev_testbed_add_from_string(testbed, CAMERA_SYSFS, nullptr), FALSE);
        // Loaded only once the emulated device is in place, so the library finds it when it looks
        // for cameras.
        library = pixadj::LibraryLoader::openFrom(PIXADJ_USB_DRIVER_DIR, "libOvxPTPDi.so");
        ASSERT_TRUE(library);
        entry = reinterpret_cast<OvDriverEntryFunction>(pixadj::LibraryLoader::symbol(library, "OvDriverEntry"));
        ASSERT_TRUE(entry);
    }
    void TearDown() override
    {
        // TearDown() also runs in the parent and after a failed SetUp(), so either may still be
        // null. The library goes first, while the testbed it worked on still exists.
        if (library)
            pixadj::LibraryLoader::close(library);
        if (testbed)
            g_object_unref(testbed);
    }

    // Total of both directions since the camera was made, so a test can place an unplugging
    // relative to the present moment.
    uint64_t bulkBytes() const { return camera.bytesMoved(Pipe::BulkIn) + camera.bytesMoved(Pipe::BulkOut); }

    // The packet sizes of the bulk and the interrupt endpoints, the same as in the descriptors of
    // CAMERA_SYSFS.
    EmulatedPtpDevice camera{512, 8};
    UsbfsBridge bridge{camera};
    UMockdevTestbed* testbed = nullptr;
    pixadj::LibraryLoader::Handle library = nullptr;
    OvDriverEntryFunction entry = nullptr;
};

TEST_F(UsbLibusb, DevicesListsTheEmulatedCameraThroughTheDriverLibrary)
{
    if (!inChild())
        return runUnderUmockdev();
    std::string error;
    std::unique_ptr<pixadj::DeviceDirectory> directory = pixadj::DeviceDirectory::load(PIXADJ_USB_DRIVER_DIR, error);
    ASSERT_TRUE(directory) << error;
    std::vector<pixadj::ListedDevice> devices;
    ASSERT_TRUE(directory->list(devices, error)) << error;
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].identifier, IDENTIFIER);
    EXPECT_EQ(devices[0].status, 0u);
    // The emulation uses different texts on purpose of telling the sources apart: the maker can
    // only come from the USB string "OVXIM USB", as DeviceInfo leaves it empty, while model and
    // serial must come from DeviceInfo and not from "PX-1 (USB)" and "U77".
    EXPECT_EQ(devices[0].maker, "OVXIM");
    EXPECT_EQ(devices[0].model, "PX-1");
    EXPECT_EQ(devices[0].serial, "A0012345");
    EXPECT_TRUE(camera.violations().empty());
}

TEST_F(UsbLibusb, ASessionRunsTransactionsAndEvents)
{
    if (!inChild())
        return runUnderUmockdev();
    std::vector<uint16_t> codes;
    {
        // The inner scope ends the run before the camera's operations are read, so that the
        // closing of the session is among them.
        DriverRun run(entry);
        ASSERT_EQ(run.opened(), OVX_OK);
        ResponseBlock response{};
        std::vector<uint8_t> object(OBJECT_BYTES);
        ASSERT_EQ(run.transact(PTP_OP_GET_OBJECT, CAPTURE_OBJECT_HANDLE, DATA_IN, object, response), OVX_OK);
        EXPECT_EQ(response.responseCode, PTP_RC_OK);
        EXPECT_TRUE(intact(object));
        std::vector<uint8_t> table(1500, 0x5A);
        ASSERT_EQ(run.transact(VENDOR_OP_WRITE_RAM_CONFIG, 0, DATA_OUT, table, response), OVX_OK);
        EXPECT_EQ(response.responseCode, PTP_RC_OK);
        std::vector<uint8_t> none;
        ASSERT_EQ(run.transact(VENDOR_OP_DEVICE_READY, 0, DATA_NONE, none, response), OVX_OK);
        EXPECT_EQ(response.responseCode, PTP_RC_DEVICE_BUSY);

        bridge.queueEvent(EVENT_CAPTURE_COMPLETE, CAPTURE_OBJECT_HANDLE);
        // The event arrives through the library's callback while the test goes on, so the test has
        // to wait for it before looking.
        HeardEvents::record().waitFor(1);
        const std::vector<HeardEvents::Event> events = HeardEvents::record().events();
        // The event travelled as three packets but must be heard once.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0], (HeardEvents::Event{EVENT_CAPTURE_COMPLETE, CAPTURE_OBJECT_HANDLE}));
    }
    for (const ReceivedOperation& operation : camera.operations())
        codes.push_back(operation.code);
    EXPECT_EQ(codes, (std::vector<uint16_t>{PTP_OP_OPEN_SESSION, PTP_OP_GET_OBJECT, VENDOR_OP_WRITE_RAM_CONFIG,
                                            VENDOR_OP_DEVICE_READY, PTP_OP_CLOSE_SESSION}));
    // Standard requests are answered by the bridge, so an empty log means that the driver sent no
    // class request and cleared no halt in a run without errors.
    EXPECT_TRUE(camera.controlLog().empty());
    EXPECT_TRUE(camera.violations().empty());
}

// Reads the RAW file and tells its throughput; the figure is reported, not
// judged (speed is the benchmarks' business).
void readRawFile(DriverRun& run, const char* when)
{
    // Allocated before the clock starts, so that filling the buffer with zeros does not count as
    // transfer time.
    std::vector<uint8_t> raw(RAW_BYTES);
    ResponseBlock response{};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run.transact(PTP_OP_GET_OBJECT, RAW_HANDLE, DATA_IN, raw, response), OVX_OK);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(response.responseCode, PTP_RC_OK);
    EXPECT_TRUE(intact(raw));
    // Decimal megabytes: 15,900,000 bytes in 0.5 s would be 31.8 MB/s.
    const double megabytesPerSecond = RAW_BYTES / 1e6 / took.count();
    std::printf("RAW file of %u bytes %s: %.3f s, %.1f MB/s\n", RAW_BYTES, when, took.count(), megabytesPerSecond);
    ::testing::Test::RecordProperty(std::string("MBps ") + when, std::to_string(megabytesPerSecond));
}

// A stall mid-way through a RAW file rejects that transaction; the camera
// tells which endpoint it halted, and the next RAW file comes over whole.
TEST_F(UsbLibusb, ARawFileComesOverWholeAlsoAfterARecoveredStall)
{
    if (!inChild())
        return runUnderUmockdev();
    DriverRun run(entry);
    ASSERT_EQ(run.opened(), OVX_OK);
    readRawFile(run, "first");

    // The position counts from the camera's first bulk byte, so what has already moved is added:
    // the stall comes 5,300,000 bytes into the next inbound data.
    camera.stallAt(Pipe::BulkIn, camera.bytesMoved(Pipe::BulkIn) + RAW_BYTES / 3);
    std::vector<uint8_t> raw(RAW_BYTES);
    ResponseBlock response{};
    EXPECT_EQ(run.transact(PTP_OP_GET_OBJECT, RAW_HANDLE, DATA_IN, raw, response), static_cast<uint32_t>(OVX_ERROR_IO));
    // The recovery takes place within the failed transaction: the status request names the halted
    // endpoint, that halt is cleared, and a second status request confirms that the camera is
    // ready again.
    EXPECT_EQ(camera.controlLog(),
              (std::vector<std::string>{test::statusRequest(test::TRANSACTION_CANCELLED, {BULK_IN}),
                                        test::clearHalt(BULK_IN), test::statusRequest(PTP_RC_OK)}));

    // Uses the same session, so it shows that the recovery left no remains of the broken transfer
    // in the pipe.
    readRawFile(run, "after a recovered stall");
    EXPECT_TRUE(camera.violations().empty());
}

// One moment of unplugging, together with the transaction that is under way or comes next.
struct UnplugCase {
    const char* name;
    uint16_t code;
    uint32_t direction;
    uint32_t length;
    // Bulk bytes from the start of the transaction to the unplugging; -1:
    // unplugged while only the event pipe waits, before the transaction.
    int64_t unplugAfter;
};

// The offsets add up the phases, with 16 or 24 bytes of command first. "data out" breaks at
// 50,024, half-way through its data; "response" at 16 + 12 + 1,000,000 = 1,000,028, when command,
// data header and data are through and only the response is left.
const UnplugCase UNPLUG_CASES[] = {
    {"command", PTP_OP_GET_OBJECT, DATA_IN, OBJECT_BYTES, 0},
    {"data in", PTP_OP_GET_OBJECT, DATA_IN, OBJECT_BYTES, 16 + OBJECT_BYTES / 2},
    {"data out", VENDOR_OP_WRITE_RAM_CONFIG, DATA_OUT, 100000, 24 + 50000},
    {"response", PTP_OP_GET_OBJECT, DATA_IN, OBJECT_BYTES, 16 + 12 + OBJECT_BYTES},
    {"event wait", VENDOR_OP_SYSTEM_OUT, DATA_NONE, 0, -1},
};

using UsbLibusbUnplug = pixadj::test::WithCase<UsbLibusb, UnplugCase>;

// The camera pulled out in each phase: the transaction fails at once with
// no device, so does the next, nothing is asked of a camera that is gone,
// and once it is plugged in again the next run works.
TEST_P(UsbLibusbUnplug, FailsAtOnceAndTheNextRunWorksAfterReplugging)
{
    if (!inChild())
        return runUnderUmockdev();
    const UnplugCase& c = GetParam();
    {
        DriverRun run(entry);
        ASSERT_EQ(run.opened(), OVX_OK);
        // Opening the session has already moved bulk bytes, so the offset is added to the present
        // total. The negative case unplugs at once, with no transaction running.
        if (c.unplugAfter < 0)
            camera.unplug();
        else
            camera.unplugAt(bulkBytes() + static_cast<uint64_t>(c.unplugAfter));
        std::vector<uint8_t> data(c.length, 0x3C);
        ResponseBlock response{};
        EXPECT_EQ(run.transact(c.code, CAPTURE_OBJECT_HANDLE, c.direction, data, response),
                  static_cast<uint32_t>(OVX_ERROR_NO_DEVICE));
        // Remembers how many transfers the camera has recorded. The second transaction must add
        // none: the driver has to know by now that the device is gone.
        const std::size_t transfers = camera.timeouts().size();
        EXPECT_EQ(run.transact(c.code, CAPTURE_OBJECT_HANDLE, c.direction, data, response),
                  static_cast<uint32_t>(OVX_ERROR_NO_DEVICE));
        EXPECT_EQ(camera.timeouts().size(), transfers);
    }
    // Checked after the run was closed, so it also covers what closing might have asked of the
    // missing camera.
    EXPECT_TRUE(camera.controlLog().empty());

    camera.replug();
    // A new run in the same process, so nothing remembered about the lost device may keep the
    // driver from opening it again.
    DriverRun again(entry);
    ASSERT_EQ(again.opened(), OVX_OK);
    std::vector<uint8_t> object(OBJECT_BYTES);
    ResponseBlock response{};
    ASSERT_EQ(again.transact(PTP_OP_GET_OBJECT, CAPTURE_OBJECT_HANDLE, DATA_IN, object, response), OVX_OK);
    EXPECT_TRUE(intact(object));
    EXPECT_TRUE(camera.violations().empty());
}

// The case name becomes part of the test name, which the parent passes on as the filter, so each
// phase runs in a child of its own.
INSTANTIATE_TEST_SUITE_P(Phases, UsbLibusbUnplug, ::testing::ValuesIn(UNPLUG_CASES), pixadj::test::CaseName());

// gphoto2, an open PTP host of long standing, against the same emulated
// camera: the emulation must speak the protocol as cameras do, not a dialect
// only our driver knows.
constexpr uint32_t STORAGE_ID = 0x00010001;
// The only object handle that servePictures() knows; others are refused as invalid.
constexpr uint32_t PICTURE_HANDLE = 1;
// Not a multiple of the 512-byte packet: with the 12-byte container header it is 2,000,135 bytes,
// so the last packet has 263 and ends the data phase by being short.
constexpr uint32_t PICTURE_BYTES = 2000123;
// gphoto2 saves the download under the name in ObjectInfo, so this must equal the file name given
// there.
constexpr const char* PICTURE_NAME = "PX10001.RAW";

enum : uint16_t {
    PTP_OP_GET_STORAGE_IDS = 0x1004,
    PTP_OP_GET_STORAGE_INFO = 0x1005,
    PTP_OP_GET_OBJECT_HANDLES = 0x1007,
};

// One storage holding one file at its root.
void servePictures(EmulatedPtpDevice& camera)
{
    camera.setHandler([](const ReceivedOperation& operation) {
        EmulatedAnswer answer;
        // Most answers carry data, so that is the default here; the cases without data switch it
        // off again.
        answer.sendsData = true;
        // A missing parameter counts as 0, which is not the picture's handle and is therefore
        // refused.
        const uint32_t first = operation.parameters.empty() ? 0 : operation.parameters[0];
        switch (operation.code) {
        case PTP_OP_GET_DEVICE_INFO:
            // The list of operations tells the host what it may ask. It has to match the cases of
            // this switch, as anything else is answered as not supported.
            answer.data = test::deviceInfoDataset(
                u"OVXIMAGING", u"PX-1", u"1.0", u"A0012345",
                {PTP_OP_GET_DEVICE_INFO, PTP_OP_OPEN_SESSION, PTP_OP_CLOSE_SESSION, PTP_OP_GET_STORAGE_IDS,
                 PTP_OP_GET_STORAGE_INFO, PTP_OP_GET_OBJECT_HANDLES, PTP_OP_GET_OBJECT_INFO, PTP_OP_GET_OBJECT});
            break;
        case PTP_OP_GET_STORAGE_IDS:
            answer.data = test::PtpDataset().array32({STORAGE_ID}).bytes();
            break;
        case PTP_OP_GET_STORAGE_INFO:
            answer.data = test::PtpDataset()
                              .u16(3) // fixed RAM
                              .u16(2) // generic hierarchical
                              .u16(0) // read and write
                              .u64(uint64_t{1} << 30)
                              .u64(uint64_t{1} << 29)
                              .u32(0xFFFFFFFF)
                              .string(u"Internal memory")
                              .string(u"PX-1")
                              .bytes();
            break;
        case PTP_OP_GET_OBJECT_HANDLES: {
            // Parameter 3: the folder; 0 or 0xFFFFFFFF the root.
            const uint32_t parent = operation.parameters.size() > 2 ? operation.parameters[2] : 0;
            // Another folder gets an empty list and not an error, since the storage holds nothing
            // below its root.
            const bool root = parent == 0 || parent == 0xFFFFFFFF;
            answer.data = test::PtpDataset()
                              .array32(root ? std::vector<uint32_t>{PICTURE_HANDLE} : std::vector<uint32_t>{})
                              .bytes();
            break;
        }
        case PTP_OP_GET_OBJECT_INFO:
        case PTP_OP_GET_OBJECT:
            if (first != PICTURE_HANDLE) {
                answer.sendsData = false;
                answer.responseCode = PTP_RC_INVALID_OBJECT_HANDLE;
            } else if (operation.code == PTP_OP_GET_OBJECT) {
                answer.data = objectOf(PICTURE_BYTES);
            } else {
                // The fields have no labels on the wire: the host reads them by position, so their
                // order and widths must stay as they are. The size given here must equal the
                // length of the object sent.
                answer.data = test::PtpDataset()
                                  .u32(STORAGE_ID)
                                  .u16(test::PTP_FORMAT_TIFF)
                                  .u16(0) // no protection
                                  .u32(PICTURE_BYTES)
                                  .u16(0) // no thumbnail
                                  .u32(0)
                                  .u32(0)
                                  .u32(0)
                                  .u32(3904)
                                  .u32(2616)
                                  .u32(12)
                                  .u32(0) // parent: the root
                                  .u16(0) // no association
                                  .u32(0)
                                  .u32(0)
                                  .string(u"PX10001.RAW")
                                  .string(u"20240101T120000")
                                  .string(u"20240101T120000")
                                  .string(u"")
                                  .bytes();
            }
            break;
        case PTP_OP_OPEN_SESSION:
        case PTP_OP_CLOSE_SESSION:
            answer.sendsData = false;
            break;
        default:
            answer.sendsData = false;
            answer.responseCode = PTP_RC_OPERATION_NOT_SUPPORTED;
            break;
        }
        return answer;
    });
}

// The program's full path from PATH; empty when it is not installed.
std::string installedProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    // Cuts the list at each colon. "/usr/bin:/bin" tries /usr/bin/gphoto2 from 0 to 8, then
    // /bin/gphoto2 from 9 to 13; start becomes 14, past the size of 13, and the loop ends.
    for (std::size_t start = 0; start <= directories.size();) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos)
            end = directories.size();
        std::string candidate = directories.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// A file that cannot be opened gives an empty text, so the checks that use it fail by content or
// size. Binary mode leaves the picture's bytes unchanged.
std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs gphoto2 with the arguments in the directory (its home as well), with
// this process's environment, which holds umockdev's; its output lands in
// the directory's file "output". The exit status, or -1.
int runGphoto2(const std::string& directory, std::vector<std::string> arguments)
{
    // A home of its own keeps the user's gphoto2 settings out of the test, and the C locale keeps
    // the output in English, which the test searches for words.
    std::vector<std::string> environment = {"HOME=" + directory, "LANG=C", "LC_ALL=C"};
    for (char** variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, "HOME=", 5) != 0 && std::strncmp(*variable, "LANG=", 5) != 0 &&
            std::strncmp(*variable, "LC_ALL=", 7) != 0)
            environment.emplace_back(*variable);
    }
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // By convention the first argument is the program's name. The vector is a copy of the
    // caller's, so it can be changed and lent out as writable strings.
    arguments.insert(arguments.begin(), "gphoto2");
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = directory + "/output";
    // Appending lets several runs in one directory share the file, so a failure message shows the
    // output of all of them.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The actions run in the order they were added: standard error is made a copy of standard
    // output after that leads to the file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // gphoto2 writes downloads into its current directory, so it has to start in the scratch
    // directory.
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "gphoto2", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(UsbLibusb, Gphoto2ReadsTheSummaryAndDownloadsAFileWithoutABreach)
{
    if (!inChild()) {
        // Decided in the parent, because a skip in the child would end with status 0 and be
        // reported as a pass.
        if (installedProgram("gphoto2").empty())
            GTEST_SKIP() << "gphoto2 is not installed (scripts/setup.sh installs it): the emulation is not checked "
                            "against an outside PTP host";
        return runUnderUmockdev();
    }
    // SetUp() has already installed the handler for the driver tests; from here on the camera
    // answers as a storage with one picture.
    servePictures(camera);
    // mkdtemp() writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/pixadj-gphoto2-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = pattern;

    ASSERT_EQ(runGphoto2(directory, {"--summary"}), 0) << fileText(directory + "/output");
    const std::string summary = fileText(directory + "/output");
    EXPECT_NE(summary.find("Model: PX-1"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Serial Number: A0012345"), std::string::npos) << summary;

    ASSERT_EQ(runGphoto2(directory, {"--get-all-files"}), 0) << fileText(directory + "/output");
    const std::string picture = fileText(directory + "/" + PICTURE_NAME);
    EXPECT_EQ(picture.size(), PICTURE_BYTES) << fileText(directory + "/output");
    const std::vector<uint8_t>& sent = objectOf(PICTURE_BYTES);
    // The sizes are compared first because std::equal reads as many bytes from picture as sent
    // has. A plain true or false also keeps two megabytes out of the failure message.
    EXPECT_TRUE(picture.size() == sent.size() &&
                std::equal(sent.begin(), sent.end(), picture.begin(),
                           [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));

    std::vector<uint16_t> codes;
    for (const ReceivedOperation& operation : camera.operations())
        codes.push_back(operation.code);
    // Shows that the file really came through the emulated camera.
    EXPECT_NE(std::find(codes.begin(), codes.end(), PTP_OP_GET_OBJECT), codes.end());
    // Compared with an empty list, and not just tested for being empty, so that a failure prints
    // the violations themselves.
    EXPECT_EQ(camera.violations(), std::vector<std::string>{}) << fileText(directory + "/output");
    // A failed ASSERT above returns earlier and leaves the directory with its output for
    // inspection.
    std::filesystem::remove_all(directory);
}

} // namespace
} // namespace ovxusb

#endif
